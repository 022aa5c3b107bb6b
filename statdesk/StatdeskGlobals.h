// The console's process-wide objects made by the entry: the environment and the
// remote-client configuration. Both live until the process ends (the entry deletes
// AppEnv last of all; AppConfig is never deleted).
#pragma once

class CEnv;
class CStandAloneConfig;

extern CEnv* AppEnv;
extern CStandAloneConfig* AppConfig;
