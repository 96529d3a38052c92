#include "records/cuser.h"

#include "core/generale.h"

void CUserDeleter::operator()(CUser* user) const { delete user; }

bool CUser::Login() { return false; }
