#include "StatdeskGlobals.h"

CEnv* AppEnv = nullptr;
CStandAloneConfig* AppConfig = nullptr;
TStatdeskMainForm* StatdeskMainForm = nullptr;
CDataBaseUtils* DBUtils = nullptr;
CRemoteAccess* RemoteAccess = nullptr;
MESSAGE_BLOCK ServerMessageBlock{};
// The name lists live from before the entry runs until after it returns, users first.
CDynamicStringsArray UserNamesList;
CDynamicStringsArray PrinterNamesList;
bool UsageGraphsFilled = false;
bool DistributionGraphsFilled = false;
