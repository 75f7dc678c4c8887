#pragma once
// Field exchange: how a record set names its columns. A set's DoFieldExchange marks the following
// bindings as output columns, binds each column to a member in the order of its SELECT list and
// then hands the exchange to the base, which binds the filter values:
//
//     void CmoxRecipientRecordSet::DoFieldExchange(CFieldExchange* pFX) {
//         pFX->SetFieldType(CFieldExchange::outputColumn);
//         RFX_Long(pFX, u"MOX_RECIPIENTID", m_MOX_RECIPIENTID);
//         RFX_TextU(pFX, u"LASTNAME", m_LASTNAME, 255, SQL_VARCHAR_TYPE, 0);
//         ...
//         CMultiFilterRecordset::DoFieldExchange(pFX);
//     }
//
// The base runs DoFieldExchange once per set, before its first query, and keeps the members'
// addresses; a record set is therefore neither copied nor moved. Column names are our own
// constant identifiers (letters, digits, '_', and '.' between a table and a column).

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// The SQL type code of a VARCHAR column, as text bindings name it.
inline constexpr int SQL_VARCHAR_TYPE = 12;

class CFieldExchange {
public:
    enum FieldType { noFieldType = -1, outputColumn = 0, param = 1 };
    enum class Kind { Long, Int, Small, Text, Binary };

    // Reads and writes a byte-array member of any type with GetSize, SetSize and GetData.
    struct ByteAccess {
        std::vector<unsigned char> (*get)(const void* member) = nullptr;
        void (*set)(void* member, const std::vector<unsigned char>& bytes) = nullptr;
    };

    struct Field {
        std::u16string column;
        Kind kind = Kind::Long;
        void* member = nullptr;
        int maxLength = 0;  // texts: characters; bytes: bytes; 0 for numbers
        int sqlType = 0;
        ByteAccess bytes;
    };

    void SetFieldType(int fieldType) noexcept { m_fieldType = fieldType; }
    int GetFieldType() const noexcept { return m_fieldType; }

    // Called by the RFX_ functions. Raises CInvalidArgException for a binding outside an
    // output-column section or a column name that is not a plain identifier.
    void Exchange(Field field);
    // Called by CMultiFilterRecordset::DoFieldExchange.
    void ExchangeFilterParams() noexcept { m_paramsExchanged = true; }

    const std::vector<Field>& Fields() const noexcept { return m_fields; }
    bool ParamsExchanged() const noexcept { return m_paramsExchanged; }

private:
    int m_fieldType = noFieldType;
    std::vector<Field> m_fields;
    bool m_paramsExchanged = false;
};

// A 32-bit integer column (SQL INTEGER).
void RFX_Long(CFieldExchange* pFX, const char16_t* column, std::int32_t& value);
// An int member bound as a 32-bit integer.
void RFX_Int(CFieldExchange* pFX, const char16_t* column, int& value);
// An int member bound as a 16-bit small integer (SQL SMALLINT); a value outside -32768..32767 is
// refused on write (CDBException "22003"), never cut.
void RFX_Small(CFieldExchange* pFX, const char16_t* column, int& value);
// Wide text of at most maxLength characters. A longer value is refused on write ("22001"); any
// stored value is read whole.
void RFX_TextU(CFieldExchange* pFX, const char16_t* column, std::u16string& value, int maxLength = 255,
               int columnType = SQL_VARCHAR_TYPE, short scale = 0);

// Bytes of at most maxLength, into a byte array (GetSize, SetSize, GetData), for example CByteArray.
template <typename ByteArray>
void RFX_Binary(CFieldExchange* pFX, const char16_t* column, ByteArray& value, int maxLength = 255) {
    CFieldExchange::ByteAccess access;
    access.get = [](const void* member) {
        const auto& array = *static_cast<const ByteArray*>(member);
        const auto* data = reinterpret_cast<const unsigned char*>(array.GetData());
        return std::vector<unsigned char>(data, data + array.GetSize());
    };
    access.set = [](void* member, const std::vector<unsigned char>& bytes) {
        auto& array = *static_cast<ByteArray*>(member);
        array.SetSize(static_cast<std::ptrdiff_t>(bytes.size()));
        for (std::size_t i = 0; i < bytes.size(); ++i) array.GetData()[i] = bytes[i];
    };
    pFX->Exchange(CFieldExchange::Field{column, CFieldExchange::Kind::Binary, &value, maxLength, 0, access});
}
