#pragma once

#include <memory>

class CApp;
class CAppOptions;

// Program-wide objects, created by the start procedure and kept until the program ends.
extern std::unique_ptr<CApp> gApp;
extern std::unique_ptr<CAppOptions> gAppOptions;
