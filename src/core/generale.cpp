#include "core/generale.h"

#include "core/capp.h"
#include "core/cappoptions.h"

std::unique_ptr<CApp> gApp;
std::unique_ptr<CAppOptions> gAppOptions;
