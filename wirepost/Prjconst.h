// The message sender's resource strings: string-table ids and built-in texts. Load the
// text at every use with LoadResString, so that the language in force applies.
#pragma once

#include "ResourceString.h"

// Each trailing number is the string's id in Prjconst.cpp, kept in step with it by hand.
extern const ResourceString SMessageFromCompute;   // 65520
extern const ResourceString SERRORYouDoNotHa;      // 65522
extern const ResourceString SMessageFromUser;      // 65523
extern const ResourceString SMessageToUserComp;    // 65524
extern const ResourceString SPreparingToSendMe;    // 65525
extern const ResourceString SErrorSendingMessag;   // 65526
extern const ResourceString SERROROneOfThePa;      // 65527
extern const ResourceString SERRORThisNetwork;     // 65528
extern const ResourceString SERRORTheUserName;     // 65529
extern const ResourceString SERRORAGeneralFai;     // 65530
extern const ResourceString SMessageSuccessfully;  // 65531
// Used before a status number, with SUnknownError after it.
extern const ResourceString SERROR;                // 65532
extern const ResourceString SUnknownError;         // 65533
extern const ResourceString SUserName;             // 65534
extern const ResourceString SClearedUserName;      // 65535
// The ids from here on lie below the block above.
extern const ResourceString SClearingClearing;     // 65504
extern const ResourceString SClearingClearing1;    // 65505
extern const ResourceString SPutYourMessageHer;    // 65506
extern const ResourceString SClearedMessageText;   // 65507
extern const ResourceString SLoadingHelpFile;      // 65508
// A count is appended where this is logged.
extern const ResourceString SWARNINGLettersThe;    // 65509
extern const ResourceString SLoadingHelpFileNoViewer;  // 65510
