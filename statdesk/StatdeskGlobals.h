// The console's process-wide objects. The entry makes the environment and the
// remote-client configuration; both live until the process ends (the entry deletes
// AppEnv last of all; AppConfig is never deleted). The main window, made by the entry,
// builds DBUtils and RemoteAccess. The reply block carries one exchange at a time. The
// name lists (distinct users and printers of the month's printed jobs) feed the graphs,
// whose flags say whether each graph page is filled for the month shown.
#pragma once

#include "CDynamicStringsArray.h"
#include "MESSAGE_BLOCK.h"

class CEnv;
class CStandAloneConfig;
class CDataBaseUtils;
class CRemoteAccess;
class TStatdeskMainForm;

extern CEnv* AppEnv;
extern CStandAloneConfig* AppConfig;
extern TStatdeskMainForm* StatdeskMainForm;
extern CDataBaseUtils* DBUtils;
extern CRemoteAccess* RemoteAccess;
extern MESSAGE_BLOCK ServerMessageBlock;
extern CDynamicStringsArray UserNamesList;
extern CDynamicStringsArray PrinterNamesList;
extern bool UsageGraphsFilled;
extern bool DistributionGraphsFilled;
