#pragma once

#include <cstdint>
#include <functional>

// The id of the signed-in user for the audit columns of the windows that cannot see the sign-in's user
// type. The start procedure tells where to read it; 0 (no user) until then.
void SetCurrentUserIdSource(std::function<int32_t()> source);
int32_t CurrentUserId();
