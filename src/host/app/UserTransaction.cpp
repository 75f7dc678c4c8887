/*
 * Defaulted constructors and destructors of the two audit-code classes, defined out of line.
 */
#include "host/app/UserTransaction.h"

namespace korva {

UserTranOperation::UserTranOperation() = default;
UserTranOperation::~UserTranOperation() = default;
UserTranObject::UserTranObject() = default;
UserTranObject::~UserTranObject() = default;

}  // namespace korva
