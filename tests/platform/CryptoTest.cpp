#include "platform/Crypto.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/WideString.h"
#include "platform/InstallationKeys.h"
#include "platform/QelRegistry.h"
#include "platform/SettingsHome.h"

using korva::crypto::ByteArray;
using korva::crypto::CipherDirection;
using korva::crypto::CipherResult;
using korva::crypto::Crypto;
using korva::crypto::CryptoProvider;
using korva::crypto::InstallationKeys;
using korva::crypto::SecretBytes;

namespace {

ByteArray Hex(std::string_view hex) {
    ByteArray bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

ByteArray Tail(const ByteArray& bytes, std::size_t from) { return ByteArray(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end()); }

// An installation with fresh keys in its default key file.
class CryptoTest : public ::testing::Test {
protected:
    void SetUp() override { korva::crypto::CreateInstallationKeys(InstallationKeys::DefaultFile()); }

    static InstallationKeys Keys() { return InstallationKeys::Load(InstallationKeys::DefaultFile()); }

    // Data as an older installation wrote them: under the given effective length, no header.
    static ByteArray Headerless(std::u16string_view text, std::uint32_t bits) {
        Crypto writer;
        EXPECT_TRUE(writer.SetSessionKey(Keys().SimpleBlob(), bits));
        ByteArray out;
        EXPECT_TRUE(writer.EncryptString(text, out, 50));
        return Tail(out, 2);
    }

    korva::test::SettingsHome m_home;
};

// One raw RC2 block operation (no chaining, no padding), to build ciphertexts by hand.
class RawRc2 {
public:
    RawRc2(const SecretBytes& key, std::size_t effectiveBits) : m_ctx(EVP_CIPHER_CTX_new()) {
        EVP_CIPHER* cipher = EVP_CIPHER_fetch(CryptoProvider::Acquire()->Context(), "RC2-ECB", nullptr);
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t("keybits", &effectiveBits), OSSL_PARAM_construct_end()};
        EXPECT_EQ(EVP_DecryptInit_ex2(m_ctx, cipher, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(EVP_CIPHER_CTX_set_key_length(m_ctx, static_cast<int>(key.size())), 1);
        EXPECT_EQ(EVP_CIPHER_CTX_set_params(m_ctx, params), 1);
        EXPECT_EQ(EVP_DecryptInit_ex2(m_ctx, nullptr, key.data(), nullptr, nullptr), 1);
        EVP_CIPHER_CTX_set_padding(m_ctx, 0);
        EVP_CIPHER_free(cipher);
    }
    RawRc2(const RawRc2&) = delete;
    RawRc2& operator=(const RawRc2&) = delete;
    ~RawRc2() { EVP_CIPHER_CTX_free(m_ctx); }

    ByteArray DecryptBlock(const std::uint8_t* block) {
        ByteArray out(8);
        int length = 0;
        EXPECT_EQ(EVP_DecryptUpdate(m_ctx, out.data(), &length, block, 8), 1);
        return out;
    }

private:
    EVP_CIPHER_CTX* m_ctx;
};

}  // namespace

// RFC 2268, section 5: the effective key length must reach the key schedule.
TEST(Rc2Test, Rfc2268Vectors) {
    const struct {
        std::uint32_t effectiveBits;
        const char* key;
        const char* plain;
        const char* cipher;
    } vectors[] = {
        {63, "0000000000000000", "0000000000000000", "ebb773f993278eff"},
        {64, "ffffffffffffffff", "ffffffffffffffff", "278b27e42e2f0d49"},
        {64, "3000000000000000", "1000000000000001", "30649edf9be7d2c2"},
        {64, "88", "0000000000000000", "61a8a244adacccf0"},
        {64, "88bca90e90875a", "0000000000000000", "6ccf4308974c267f"},
        {64, "88bca90e90875a7f0f79c384627bafb2", "0000000000000000", "1a807d272bbe5db1"},
        {128, "88bca90e90875a7f0f79c384627bafb2", "0000000000000000", "2269552ab0f85ca6"},
        {129, "88bca90e90875a7f0f79c384627bafb216f80a6f85920584c42fceb0be255daf1e", "0000000000000000",
         "5b78d3a43dfff1f1"},
    };
    const CryptoProvider* provider = CryptoProvider::Acquire();
    ASSERT_NE(provider, nullptr);
    for (const auto& v : vectors) {
        const ByteArray keyBytes = Hex(v.key);
        const SecretBytes key(keyBytes.data(), keyBytes.size());
        const ByteArray plain = Hex(v.plain);
        ByteArray out;
        // With a zero IV the first CBC block is the plain block cipher; a padding block follows.
        ASSERT_EQ(provider->Rc2Cbc(CipherDirection::Encrypt, key, v.effectiveBits, plain.data(), plain.size(), out),
                  CipherResult::Ok);
        ASSERT_EQ(out.size(), 16u);
        EXPECT_EQ(ByteArray(out.begin(), out.begin() + 8), Hex(v.cipher)) << v.key << " / " << v.effectiveBits;
        ByteArray back;
        ASSERT_EQ(provider->Rc2Cbc(CipherDirection::Decrypt, key, v.effectiveBits, out.data(), out.size(), back),
                  CipherResult::Ok);
        EXPECT_EQ(back, plain);
    }
}

TEST_F(CryptoTest, StoredPasswordLengths) {
    const struct {
        std::size_t characters;
        std::size_t bytes;
    } cases[] = {{0, 130}, {1, 130}, {49, 130}, {50, 130}, {52, 130}, {53, 138}, {60, 146}, {200, 426}};
    for (const auto& c : cases) {
        const std::u16string password(c.characters, u'\u00E9');
        Crypto crypto;
        ByteArray first;
        ByteArray second;
        ASSERT_TRUE(crypto.EncryptString(password, first, 50));
        ASSERT_TRUE(crypto.EncryptString(password, second, 50));
        ASSERT_EQ(first.size(), c.bytes) << c.characters;
        EXPECT_EQ(first[0], 0x24);
        EXPECT_EQ(first[1], 0x7F);
        EXPECT_NE(Tail(first, 2), Tail(second, 2)) << "the confounder must differ";

        std::u16string clear = u"preset";
        ASSERT_TRUE(Crypto().DecryptToString(first, clear)) << c.characters;
        EXPECT_EQ(clear, password);
    }
}

TEST_F(CryptoTest, BytesWithoutMinimumTakeTheirOwnLength) {
    Crypto crypto;
    for (std::size_t size : {0u, 1u, 3u, 4u, 12u, 100u}) {
        ByteArray data(size, 0xA5);
        ByteArray out;
        ASSERT_TRUE(crypto.EncryptBytes(data, out));
        const std::size_t d = 20 + size;
        EXPECT_EQ(out.size(), 2 + (d / 8 + 1) * 8) << size;
        ByteArray plain;
        ASSERT_TRUE(crypto.DecryptBytes(out, plain));
        EXPECT_EQ(plain, data);
    }
    // A minimum pads with random bytes, which come back with the data.
    ByteArray out;
    ASSERT_TRUE(crypto.EncryptBytes({1, 2, 3}, out, 10));
    ByteArray plain;
    ASSERT_TRUE(crypto.DecryptBytes(out, plain));
    ASSERT_EQ(plain.size(), 10u);
    EXPECT_EQ(ByteArray(plain.begin(), plain.begin() + 3), (ByteArray{1, 2, 3}));
}

TEST_F(CryptoTest, HeaderlessDataOfBothKeyLengthsReadBack) {
    for (const std::uint32_t bits : {40u, 128u}) {
        const ByteArray old = Headerless(u"s3cret-\u00FC", bits);
        ASSERT_EQ(old.size() % 8, 0u);
        std::u16string clear;
        ASSERT_TRUE(Crypto().DecryptToString(old, clear)) << bits;
        EXPECT_EQ(clear, u"s3cret-\u00FC");
        ByteArray plain;
        EXPECT_TRUE(Crypto().DecryptBytesInDefaultOrder(old, plain)) << bits;
    }
}

TEST_F(CryptoTest, HeadedDataUseOnlyTheKeyLengthOfTheirHeader) {
    Crypto writer;
    ASSERT_TRUE(writer.SetSessionKey(Keys().SimpleBlob(), 40));
    ByteArray data;
    ASSERT_TRUE(writer.EncryptString(u"pw", data, 50));
    EXPECT_EQ(data[0], 0x24);
    EXPECT_EQ(data[1], 0x27);  // L - 1 = 39
    std::u16string clear;
    ASSERT_TRUE(Crypto().DecryptToString(data, clear));
    EXPECT_EQ(clear, u"pw");

    // The same ciphertext claiming 128 bits is tried under 128 only, and fails.
    ByteArray claims128 = data;
    claims128[0] = 0x24;
    claims128[1] = 0x7F;
    clear = u"preset";
    EXPECT_FALSE(Crypto().DecryptToString(claims128, clear));
    EXPECT_EQ(clear, u"preset");

    // Marks other than 1 in either 3-bit field are refused.
    for (const std::uint8_t bad : {0x04, 0x44, 0x20, 0x3C}) {
        ByteArray marked = data;
        marked[0] = bad;
        ByteArray plain;
        EXPECT_FALSE(Crypto().DecryptBytes(marked, plain)) << int{bad};
    }
}

TEST_F(CryptoTest, ShortAndBrokenInputsFail) {
    Crypto crypto;
    ByteArray plain{7};
    EXPECT_FALSE(crypto.DecryptBytes({0x24}, plain));
    std::u16string clear = u"preset";
    EXPECT_FALSE(crypto.DecryptToString({0x24}, clear));
    EXPECT_FALSE(crypto.DecryptToString({}, clear));
    EXPECT_FALSE(crypto.DecryptToString({0x24, 0x7F}, clear));
    EXPECT_FALSE(crypto.DecryptToString(ByteArray(13, 0), clear));
    EXPECT_EQ(clear, u"preset");

    // A plain block shorter than the confounder: 10 bytes under the 128-bit key, headed.
    const SecretBytes key = Keys().SessionKey();
    const ByteArray ten(10, 1);
    ByteArray cipher;
    ASSERT_EQ(CryptoProvider::Acquire()->Rc2Cbc(CipherDirection::Encrypt, key, 128, ten.data(), ten.size(), cipher),
              CipherResult::Ok);
    cipher.insert(cipher.begin(), {0x24, 0x7F});
    EXPECT_FALSE(crypto.DecryptBytes(cipher, plain));
    EXPECT_EQ(plain, (ByteArray{0, 0}));
}

TEST(CryptoBytesTest, BytesToString) {
    const struct {
        ByteArray bytes;
        bool ok;
        std::u16string text;
    } cases[] = {
        {{}, true, u""},
        {{0, 0}, true, u""},
        {{'A', 0, 'B', 0, 0, 0, 0x13, 0x37}, true, u"AB"},  // random padding after the terminator
        {{'A', 0, 'B', 0}, false, u""},                      // no terminator
        {{'A', 0, 0}, false, u""},                           // odd length
        {{0x41, 0x00, 0x00, 0x42}, false, u""},              // zero bytes only across a unit
    };
    for (const auto& c : cases) {
        std::u16string out = u"preset";
        EXPECT_EQ(Crypto::BytesToString(c.bytes, out), c.ok) << c.bytes.size();
        EXPECT_EQ(out, c.ok ? c.text : u"preset");
    }
    EXPECT_EQ(Crypto::StringToBytes(u"AB"), (ByteArray{'A', 0, 'B', 0, 0, 0}));
    EXPECT_EQ(Crypto::StringToBytes(u""), (ByteArray{0, 0}));
}

// Headerless data that decrypt to a valid text under both key lengths cannot be told apart.
TEST_F(CryptoTest, AmbiguousHeaderlessDataGiveFalseAndAnEmptyResult) {
    const SecretBytes key = Keys().SessionKey();
    RawRc2 rc2_40(key, 40);
    RawRc2 rc2_128(key, 128);
    // Four blocks C1..C4. Under 40 bits the last plain block is a full padding block and plain
    // bytes 20-21 are a zero unit; under 128 bits the padding is some even length and bytes
    // 22-23 are a zero unit. C4 is searched until the 128-bit padding works out.
    std::mt19937 random(2268);
    ByteArray data(32);
    for (int attempt = 0;; ++attempt) {
        ASSERT_LT(attempt, 5'000'000);
        for (auto& b : data) b = static_cast<std::uint8_t>(random());
        const ByteArray d40 = rc2_40.DecryptBlock(&data[24]);
        for (int i = 0; i < 8; ++i) data[16 + i] = static_cast<std::uint8_t>(d40[i] ^ 8);
        const ByteArray d128 = rc2_128.DecryptBlock(&data[24]);
        ByteArray last(8);
        for (int i = 0; i < 8; ++i) last[i] = static_cast<std::uint8_t>(d128[i] ^ data[16 + i]);
        const std::uint8_t pad = last[7];
        if (pad == 0 || pad > 8 || pad % 2 != 0) continue;
        if (std::any_of(last.end() - pad, last.end(), [&](std::uint8_t b) { return b != pad; })) continue;
        const ByteArray p40 = rc2_40.DecryptBlock(&data[16]);
        const ByteArray p128 = rc2_128.DecryptBlock(&data[16]);
        data[8 + 4] = p40[4];
        data[8 + 5] = p40[5];
        data[8 + 6] = p128[6];
        data[8 + 7] = p128[7];
        break;
    }

    std::u16string clear = u"preset";
    EXPECT_FALSE(Crypto().DecryptToString(data, clear));
    EXPECT_TRUE(clear.empty());

    // Each key length alone reads it, so the default order decides what DecryptBytes returns.
    ByteArray plain;
    ASSERT_TRUE(Crypto().DecryptBytesInDefaultOrder(data, plain));
    EXPECT_EQ(plain.size(), 4u);
    CQelRegistry(FALSE).SetDWORDValue(u"DefaultKeyLength", 128);
    ASSERT_TRUE(Crypto().DecryptBytesInDefaultOrder(data, plain));
    EXPECT_GE(plain.size(), 4u);
    EXPECT_EQ(plain[2], 0);
    EXPECT_EQ(plain[3], 0);

    // An expected length that only the 40-bit reading has settles it.
    clear = u"preset";
    if (plain.size() != 4) {
        EXPECT_TRUE(Crypto().DecryptToString(data, clear, 4));
        EXPECT_EQ(clear, u"");
    }
}

TEST_F(CryptoTest, BlobRoundTripToAnotherInstallation) {
    ByteArray stored;
    ASSERT_TRUE(Crypto().EncryptString(u"alarm", stored, 50));
    const InstallationKeys keys = Keys();
    ByteArray privateBlob = keys.ExchangeKey().ToPrivateKeyBlob();
    const ByteArray simpleBlob = keys.SimpleBlob();
    ASSERT_EQ(privateBlob.size(), 308u);
    ASSERT_EQ(simpleBlob.size(), 76u);
    EXPECT_EQ(ByteArray(privateBlob.begin(), privateBlob.begin() + 12),
              (ByteArray{0x07, 0x02, 0, 0, 0x00, 0xA4, 0, 0, 'R', 'S', 'A', '2'}));
    EXPECT_EQ(ByteArray(simpleBlob.begin(), simpleBlob.begin() + 12),
              (ByteArray{0x01, 0x02, 0, 0, 0x02, 0x66, 0, 0, 0x00, 0xA4, 0, 0}));

    // Another installation gets its own keys and cannot read the password ...
    korva::test::SettingsHome other;
    korva::crypto::CreateInstallationKeys(InstallationKeys::DefaultFile());
    std::u16string clear = u"preset";
    EXPECT_FALSE(Crypto().DecryptToString(stored, clear));
    EXPECT_EQ(clear, u"preset");
    // ... until it is given the first installation's blobs.
    InstallationKeys::FromBlobs(privateBlob, simpleBlob).Save(InstallationKeys::DefaultFile(), true);
    ASSERT_TRUE(Crypto().DecryptToString(stored, clear));
    EXPECT_EQ(clear, u"alarm");

    // A simple blob wrapped under another exchange key, and a damaged private blob, are refused.
    const InstallationKeys fresh = InstallationKeys::Generate();
    EXPECT_THROW(InstallationKeys::FromBlobs(privateBlob, fresh.SimpleBlob()), korva::crypto::CCryptoException);
    privateBlob[100] ^= 0x40;
    EXPECT_THROW(InstallationKeys::FromBlobs(privateBlob, simpleBlob), korva::crypto::CCryptoException);
    privateBlob.pop_back();
    EXPECT_THROW(InstallationKeys::FromBlobs(privateBlob, simpleBlob), korva::crypto::CCryptoException);
}

TEST_F(CryptoTest, KeyFileIsPrivateRecordedAndNeverReplacedSilently) {
    const auto file = InstallationKeys::DefaultFile();
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 308 + 76);
    std::u16string setting;
    ASSERT_TRUE(CQelRegistry().GetStringValue(u"KeyFile", setting));
    EXPECT_EQ(korva::base::ToUtf8(setting), file.string());
    EXPECT_THROW(korva::crypto::CreateInstallationKeys(file), korva::crypto::CCryptoException);

    // The setting moves the key file; a relative path is taken from the installation.
    korva::crypto::CreateInstallationKeys(m_home.korvaHome() / "elsewhere" / "k.key");
    EXPECT_EQ(InstallationKeys::ConfiguredFile(), m_home.korvaHome() / "elsewhere" / "k.key");
    CQelRegistry(FALSE).SetStringValue(u"KeyFile", u"keys/installation.key");
    EXPECT_EQ(InstallationKeys::ConfiguredFile(), m_home.korvaHome() / "keys/installation.key");
}

TEST(CryptoNoKeyTest, WithoutKeyFileEverythingFailsAndTheReasonIsLoggedOnce) {
    korva::test::SettingsHome home;
    Crypto crypto;
    ByteArray out;
    EXPECT_FALSE(crypto.EncryptString(u"pw", out, 50));
    std::u16string clear = u"preset";
    EXPECT_FALSE(Crypto().DecryptToString(ByteArray(130, 0x24), clear));
    EXPECT_EQ(clear, u"preset");
    EXPECT_FALSE(Crypto().EncryptBytes({1}, out));

    std::ifstream log(home.korvaHome() / "log" / "KorvaError.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Crypto:"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find((home.korvaHome() / "keys" / "installation.key").string()), std::string::npos) << lines[0];

    // Hashing needs no key file.
    ByteArray digest;
    EXPECT_TRUE(crypto.HashString(u"pw", digest));
}

TEST_F(CryptoTest, SessionKey) {
    Crypto crypto;
    EXPECT_FALSE(crypto.SetSessionKey(Keys().SimpleBlob(), 0));
    EXPECT_FALSE(crypto.SetSessionKey(Keys().SimpleBlob(), 1025));
    ASSERT_TRUE(crypto.SetSessionKey(Keys().SimpleBlob(), 1024));
    ByteArray out;
    ASSERT_TRUE(crypto.EncryptString(u"pw", out));
    EXPECT_EQ(out[0], 0x27);  // L - 1 = 1023
    EXPECT_EQ(out[1], 0xFF);
    std::u16string clear;
    ASSERT_TRUE(crypto.DecryptToString(out, clear));
    EXPECT_EQ(clear, u"pw");

    // A blob that does not unwrap is accepted, and the key then refuses everything.
    ByteArray broken = Keys().SimpleBlob();
    broken[40] ^= 1;
    ASSERT_TRUE(crypto.SetSessionKey(broken, 40));
    EXPECT_FALSE(crypto.EncryptString(u"pw", out));
    EXPECT_FALSE(crypto.DecryptToString(out, clear));
}

TEST_F(CryptoTest, CompareEncrypted) {
    Crypto crypto;
    ByteArray a, b, c, padded1, padded2;
    ASSERT_TRUE(crypto.EncryptString(u"same", a));
    ASSERT_TRUE(crypto.EncryptString(u"same", b));
    ASSERT_TRUE(crypto.EncryptString(u"other", c));
    EXPECT_NE(a, b);
    EXPECT_TRUE(crypto.CompareEncrypted(a, b));
    EXPECT_FALSE(crypto.CompareEncrypted(a, c));
    EXPECT_FALSE(crypto.CompareEncrypted(a, {1, 2, 3}));
    // Random padding is part of the plain bytes.
    ASSERT_TRUE(crypto.EncryptString(u"same", padded1, 50));
    ASSERT_TRUE(crypto.EncryptString(u"same", padded2, 50));
    EXPECT_FALSE(crypto.CompareEncrypted(padded1, padded2));
}

TEST(CryptoHashTest, SaltedDigests) {
    korva::test::SettingsHome home;
    Crypto crypto;
    // SHA-1 over data then salt: "ab" salted with "c" is SHA-1("abc") (FIPS 180 example).
    ByteArray out;
    ASSERT_TRUE(crypto.SaltedHash({'a', 'b'}, out, {'c'}));
    EXPECT_EQ(out, Hex("63a9993e364706816aba3e25717850c26c9cd0d89d"));

    ByteArray stored, again;
    ASSERT_TRUE(crypto.HashString(u"Passw0rd", stored));
    ASSERT_TRUE(crypto.HashString(u"Passw0rd", again));
    ASSERT_EQ(stored.size(), 40u);
    EXPECT_NE(stored, again) << "fresh salt each time";
    EXPECT_TRUE(crypto.VerifyHashString(u"Passw0rd", stored));
    EXPECT_TRUE(crypto.VerifyHashString(u"Passw0rd", again));
    EXPECT_FALSE(crypto.VerifyHashString(u"passw0rd", stored));
    ByteArray tampered = stored;
    tampered[30] ^= 1;
    EXPECT_FALSE(crypto.VerifyHashString(u"Passw0rd", tampered));
    EXPECT_FALSE(crypto.VerifyHashString(u"Passw0rd", ByteArray(stored.begin(), stored.begin() + 19)));

    EXPECT_TRUE(crypto.VerifyHashString(u"", {}));
    EXPECT_TRUE(crypto.VerifyHashBytes({0, 0}, {}));
    EXPECT_FALSE(crypto.VerifyHashString(u"x", {}));
}

TEST(CryptoRsaTest, KeyPairEncryptDecryptAndCodes) {
    std::string publicKey, privateKey;
    ASSERT_EQ(Crypto::GenerateKeyPair(publicKey, privateKey), 0u);
    EXPECT_EQ(publicKey.rfind("-----BEGIN PUBLIC KEY-----", 0), 0u) << publicKey;
    EXPECT_EQ(privateKey.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);

    std::string cipher = "stale", plain;
    ASSERT_EQ(Crypto::PublicEncrypt(publicKey, "operator code 4711", cipher), 0u);
    EXPECT_EQ(cipher.size(), 256u);
    ASSERT_EQ(Crypto::PrivateDecrypt(privateKey, cipher, plain), 0u);
    EXPECT_EQ(plain, "operator code 4711");

    std::string otherPublic, otherPrivate, foreign;
    ASSERT_EQ(Crypto::GenerateKeyPair(otherPublic, otherPrivate), 0u);
    ASSERT_EQ(Crypto::PublicEncrypt(otherPublic, "x", foreign), 0u);
    const struct {
        const char* name;
        std::uint32_t code;
        std::uint32_t expected;
    } cases[] = {
        {"empty public key", Crypto::PublicEncrypt("", "x", cipher), Crypto::kErrorNoPublicKey},
        {"no key in the text", Crypto::PublicEncrypt("not a key", "x", cipher), Crypto::kErrorPublicEncrypt},
        {"input too long", Crypto::PublicEncrypt(publicKey, std::string(300, 'x'), cipher), Crypto::kErrorPublicEncrypt},
        {"private key as public", Crypto::PublicEncrypt(privateKey, "x", cipher), Crypto::kErrorPublicEncrypt},
        {"empty private key", Crypto::PrivateDecrypt("", "x", plain), Crypto::kErrorNoPrivateKey},
        {"empty input", Crypto::PrivateDecrypt(privateKey, "", plain), Crypto::kErrorEmptyData},
        {"no private key in the text", Crypto::PrivateDecrypt(publicKey, "x", plain), Crypto::kErrorPrivateDecrypt},
        {"another key's cipher", Crypto::PrivateDecrypt(privateKey, foreign, plain), Crypto::kErrorPrivateDecrypt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.code, c.expected) << c.name;
    EXPECT_TRUE(cipher.empty()) << "PublicEncrypt clears its output";
}
