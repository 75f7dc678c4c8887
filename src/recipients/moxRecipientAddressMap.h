#pragma once
// A recipient's addresses during a load-edit-save cycle, kept apart by the sign of their key:
// stored addresses under their positive MOX_RECIPIENTADDRESSID, addresses added since under
// provisional keys -1, -2, -3 ... that the map hands out itself and never reuses until RemoveAll.
// Entries are copies; reads return copies.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Object.h"
#include "base/Position.h"
#include "recipients/moxRecipientAddress.h"

class CmoxRecipientAddressMap : public CObject {
    DECLARE_DYNAMIC(CmoxRecipientAddressMap)
public:
    explicit CmoxRecipientAddressMap(int blockSize = 10);
    CmoxRecipientAddressMap(const CmoxRecipientAddressMap&) = delete;
    CmoxRecipientAddressMap& operator=(const CmoxRecipientAddressMap&) = delete;
    ~CmoxRecipientAddressMap() override;

    // True and a copy of the entry when `key` is present; false and `address` untouched otherwise.
    bool Lookup(int key, CmoxRecipientAddress& address) const;
    // Stores a copy under a stored row's identifier, replacing an entry already there.
    void AddDBAddress(unsigned int key, const CmoxRecipientAddress& address);
    // Replaces the entry when the key is present. Returns 0.
    int ModifyDBAddress(unsigned int key, const CmoxRecipientAddress& address);
    // Stores a copy under the next provisional key and returns that key.
    int AddNonDBAddress(const CmoxRecipientAddress& address);
    // Replaces the entry when the key is negative and present; other keys are ignored. Returns 0.
    int ModifyNonDBAddress(int key, const CmoxRecipientAddress& address);
    // True when an entry was removed. Provisional keys are not handed out again.
    bool Remove(int key);
    // Empties the map and starts the provisional keys at -1 again.
    void RemoveAll();

    // Iteration in bucket order: the null position when empty.
    POSITION GetStartPosition() const;
    // Yields the entry at `position` and advances it (null after the last entry). A null position
    // raises CInvalidArgException.
    void GetNextAssoc(POSITION& position, int& key, CmoxRecipientAddress& address) const;

    unsigned int GetHashTableSize() const { return static_cast<unsigned int>(m_buckets.size()); }
    // Sets the bucket count; only before the first insertion, as the original requires.
    void InitHashTable(unsigned int size);

    int GetTotalCount() const { return m_count; }
    // Entries with a key of 0 or more (stored addresses) present now.
    int GetDBCount() const;
    // Entries with a negative key (addresses not yet stored) present now.
    int GetNonDBCount() const;
    int GetNextNonDBKey() const { return m_nextNonDBKey; }
    int IsEmpty() const { return m_count == 0 ? 1 : 0; }

private:
    struct Assoc {
        std::unique_ptr<Assoc> next;
        int key;
        CmoxRecipientAddress address;
    };

    std::size_t BucketOf(int key) const;
    Assoc* Find(int key) const;
    void SetAt(int key, const CmoxRecipientAddress& address);

    std::vector<std::unique_ptr<Assoc>> m_buckets;
    int m_count = 0;
    int m_nextNonDBKey = -1;
};
