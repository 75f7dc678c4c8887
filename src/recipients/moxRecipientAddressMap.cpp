/*
 * Maps int keys to copies of addresses with separate chaining. Each bucket owns a singly linked
 * chain of Assoc nodes through unique_ptr, and new keys go to the chain head. Iteration positions
 * are raw Assoc pointers, walked along a chain and then on to the next non-empty bucket. A counter
 * hands out provisional negative keys and is reset only by RemoveAll.
 */
#include "recipients/moxRecipientAddressMap.h"

#include "base/Exception.h"

IMPLEMENT_DYNAMIC(CmoxRecipientAddressMap, CObject)

namespace {
// Seventeen buckets are used until InitHashTable replaces them.
constexpr unsigned int kDefaultHashTableSize = 17;
}

// The block size is ignored; only the bucket vector is sized here.
CmoxRecipientAddressMap::CmoxRecipientAddressMap(int /*blockSize*/) : m_buckets(kDefaultHashTableSize) {}

// The destructor empties the map through the iterative unlinking in RemoveAll.
CmoxRecipientAddressMap::~CmoxRecipientAddressMap() { RemoveAll(); }

std::size_t CmoxRecipientAddressMap::BucketOf(int key) const {
    // The key is reinterpreted as unsigned and shifted right by four bits, so keys 0 to 15 share
    // bucket 0 and 16 goes to bucket 1. For -1, 0xFFFFFFFF >> 4 = 268435455, and 268435455 % 17 =
    // 15, so -1 to -16 all land in bucket 15.
    return (static_cast<std::uint32_t>(key) >> 4) % m_buckets.size();
}

CmoxRecipientAddressMap::Assoc* CmoxRecipientAddressMap::Find(int key) const {
    // Find scans one chain linearly and returns the first node with an equal key; keys are unique
    // because SetAt replaces on a match.
    for (Assoc* a = m_buckets[BucketOf(key)].get(); a != nullptr; a = a->next.get()) {
        if (a->key == key) return a;
    }
    return nullptr;
}

void CmoxRecipientAddressMap::SetAt(int key, const CmoxRecipientAddress& address) {
    // An existing key is overwritten in place, and m_count stays the same.
    if (Assoc* existing = Find(key)) {
        existing->address = address;
        return;
    }
    auto& head = m_buckets[BucketOf(key)];
    // The new node takes the old head as its next, so it becomes the first node of the chain.
    head = std::unique_ptr<Assoc>(new Assoc{std::move(head), key, address});
    ++m_count;
}

bool CmoxRecipientAddressMap::Lookup(int key, CmoxRecipientAddress& address) const {
    const Assoc* a = Find(key);
    if (a == nullptr) return false;
    address = a->address;
    return true;
}

void CmoxRecipientAddressMap::AddDBAddress(unsigned int key, const CmoxRecipientAddress& address) {
    SetAt(static_cast<int>(key), address);
}

int CmoxRecipientAddressMap::ModifyDBAddress(unsigned int key, const CmoxRecipientAddress& address) {
    // An absent key changes nothing; the result is 0 in every case.
    if (Assoc* a = Find(static_cast<int>(key))) a->address = address;
    return 0;
}

int CmoxRecipientAddressMap::AddNonDBAddress(const CmoxRecipientAddress& address) {
    // The key is read before SetAt and the counter moves afterwards, so the first call returns -1
    // and the next returns -2.
    const int key = m_nextNonDBKey;
    SetAt(key, address);
    // The counter only goes down, so a provisional key freed by Remove is not handed out again.
    --m_nextNonDBKey;
    return key;
}

int CmoxRecipientAddressMap::ModifyNonDBAddress(int key, const CmoxRecipientAddress& address) {
    // Keys of 0 or more are skipped, so this cannot overwrite a stored address.
    if (key < 0) {
        if (Assoc* a = Find(key)) a->address = address;
    }
    return 0;
}

bool CmoxRecipientAddressMap::Remove(int key) {
    // `link` points at the owning pointer (bucket head or a node's next), so the head and a middle
    // node unlink the same way.
    for (std::unique_ptr<Assoc>* link = &m_buckets[BucketOf(key)]; *link; link = &(*link)->next) {
        // Moving the successor into the link destroys the matched node and keeps the rest of the
        // chain.
        if ((*link)->key == key) {
            *link = std::move((*link)->next);
            --m_count;
            return true;
        }
    }
    return false;
}

void CmoxRecipientAddressMap::RemoveAll() {
    for (auto& bucket : m_buckets) {
        // Unlink iteratively: a long chain must not recurse through unique_ptr destructors.
        while (bucket) bucket = std::move(bucket->next);
    }
    m_count = 0;
    // Provisional keys start again at -1 only here.
    m_nextNonDBKey = -1;
}

POSITION CmoxRecipientAddressMap::GetStartPosition() const {
    for (const auto& bucket : m_buckets) {
        // The start position is the head of the first non-empty bucket.
        if (bucket) return reinterpret_cast<POSITION>(bucket.get());
    }
    return nullptr;
}

void CmoxRecipientAddressMap::GetNextAssoc(POSITION& position, int& key, CmoxRecipientAddress& address) const {
    if (position == nullptr) throw CInvalidArgException(u"GetNextAssoc called with a null position");
    const Assoc* a = reinterpret_cast<const Assoc*>(position);
    key = a->key;
    address = a->address;
    const Assoc* next = a->next.get();
    // When the chain ends, the loop moves to the head of the next non-empty bucket; after the last
    // entry the position becomes null.
    for (std::size_t b = BucketOf(a->key) + 1; next == nullptr && b < m_buckets.size(); ++b) next = m_buckets[b].get();
    position = reinterpret_cast<POSITION>(const_cast<Assoc*>(next));
}

void CmoxRecipientAddressMap::InitHashTable(unsigned int size) {
    if (size == 0) throw CInvalidArgException(u"InitHashTable needs at least one bucket");
    // BucketOf depends on the bucket count, so resizing a filled map would leave entries in the
    // wrong chains.
    if (m_count != 0) throw CInvalidArgException(u"InitHashTable called on a map that holds entries");
    // Assigning a fresh vector drops the old, empty buckets.
    m_buckets = std::vector<std::unique_ptr<Assoc>>(size);
}

int CmoxRecipientAddressMap::GetDBCount() const {
    int stored = 0;
    for (const auto& bucket : m_buckets) {
        // Counts keys of 0 or more; key 0 counts as stored.
        for (const Assoc* a = bucket.get(); a != nullptr; a = a->next.get()) stored += a->key >= 0 ? 1 : 0;
    }
    return stored;
}

// The count of non-stored entries is derived rather than tracked, so it is always total minus
// stored.
int CmoxRecipientAddressMap::GetNonDBCount() const { return m_count - GetDBCount(); }
