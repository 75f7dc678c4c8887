#pragma once
// A list of address pointers offered to the library's users. It does not own the addresses,
// except through the Transfer operations, which take over an address and destroy it when it
// cannot be inserted.

#include "base/Object.h"
#include "base/TypedPtrList.h"
#include "recipients/moxRecipientAddress.h"

class CmoxRecipientAddressList : public CObject, public CTypedPtrList<CmoxRecipientAddress*> {
    DECLARE_DYNAMIC(CmoxRecipientAddressList)
public:
    explicit CmoxRecipientAddressList(int blockSize = 10);
    CmoxRecipientAddressList(const CmoxRecipientAddressList& other) = default;
    CmoxRecipientAddressList& operator=(const CmoxRecipientAddressList& other) = default;
    ~CmoxRecipientAddressList() override = default;

    POSITION TransferAddHead(CmoxRecipientAddress* address);
    POSITION TransferAddTail(CmoxRecipientAddress* address);
    POSITION TransferInsertAfter(POSITION position, CmoxRecipientAddress* address);
    POSITION TransferInsertBefore(POSITION position, CmoxRecipientAddress* address);
};
