#include "StatdeskGlobals.h"

CEnv* AppEnv = nullptr;
CStandAloneConfig* AppConfig = nullptr;
