#pragma once
// The codes of an audit entry (CQelApp::LogTransToDB): what was done, to what kind of object.

namespace korva {

class UserTranOperation {
public:
    enum UserTransactionOperation {
        Added = 4,
        Modified = 6,
        Deleted = 7,
    };
    UserTranOperation();
    ~UserTranOperation();
};

class UserTranObject {
public:
    enum UserTransactionObject {
        Device = 36,
        Recipient = 37,  // a recipient or one of its addresses
        User = 38,       // a user of the installation or its permissions (`mox user`)
        Message = 39,    // a stored message, its recipients or its alarm links
    };
    UserTranObject();
    ~UserTranObject();
};

}  // namespace korva
