/*
 * Adds ownership-taking insertions to a typed pointer list. Each Transfer variant wraps one base
 * insertion in the Transfer helper. If the insertion throws, the helper deletes the address; once
 * the insertion returns, the list holds the raw pointer.
 */
#include "recipients/moxRecipientAddressList.h"

#include <memory>

IMPLEMENT_DYNAMIC(CmoxRecipientAddressList, CObject)

namespace {

// Runs an insertion that owns `address` until it succeeded.
template <typename Insert>
POSITION Transfer(CmoxRecipientAddress* address, Insert insert) {
    // While the insertion runs, the unique_ptr owns the address, so an exception from it deletes
    // the address during unwinding.
    std::unique_ptr<CmoxRecipientAddress> owned(address);
    const POSITION position = insert();
    // Releasing after success hands the pointer to the list without deleting it.
    owned.release();
    return position;
}

}  // namespace

// The block size is accepted but not used.
CmoxRecipientAddressList::CmoxRecipientAddressList(int /*blockSize*/) {}

POSITION CmoxRecipientAddressList::TransferAddHead(CmoxRecipientAddress* address) {
    return Transfer(address, [&] { return AddHead(address); });
}

POSITION CmoxRecipientAddressList::TransferAddTail(CmoxRecipientAddress* address) {
    return Transfer(address, [&] { return AddTail(address); });
}

POSITION CmoxRecipientAddressList::TransferInsertAfter(POSITION position, CmoxRecipientAddress* address) {
    return Transfer(address, [&] { return InsertAfter(position, address); });
}

POSITION CmoxRecipientAddressList::TransferInsertBefore(POSITION position, CmoxRecipientAddress* address) {
    return Transfer(address, [&] { return InsertBefore(position, address); });
}
