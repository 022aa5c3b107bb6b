/*
 * Defines the message sender's resource strings, each pairing a string-table id with its built-in
 * text. The ids run 65520 to 65535 with 65521 unused, then 65504 to 65510.
 */
#include "Prjconst.h"

// The identity labels are 26 characters each, padded so that their values line up in
// the log's fixed-pitch font.
const ResourceString SMessageFromCompute = {65520, "Message from computer   : "};
// The ERROR texts are whole lines, logged as they stand.
const ResourceString SERRORYouDoNotHa = {65522, "ERROR: You do not have access to the requested function."};
const ResourceString SMessageFromUser = {65523, "Message from user       : "};
const ResourceString SMessageToUserComp = {65524, "Message to user/computer: "};
const ResourceString SPreparingToSendMe = {
    65525, "Preparing to send message, please wait... this make take up to 1 minute."};
const ResourceString SErrorSendingMessag = {65526, "Error sending message, see details below:"};
const ResourceString SERROROneOfThePa = {65527, "ERROR: One of the passed parameters is invalid."};
const ResourceString SERRORThisNetwork = {65528, "ERROR: This network request is not supported."};
const ResourceString SERRORTheUserName = {65529, "ERROR: The user name could not be found or is not logged in."};
const ResourceString SERRORAGeneralFai = {65530, "ERROR: A general failure occurred in the network hardware."};
const ResourceString SMessageSuccessfully = {65531, "Message successfully sent!"};
// Joined with a status number and SUnknownError, e.g. "ERROR 1234, Unknown error.".
const ResourceString SERROR = {65532, "ERROR "};
const ResourceString SUnknownError = {65533, ", Unknown error."};
const ResourceString SUserName = {65534, "User Name"};
const ResourceString SClearedUserName = {65535, "Cleared user name..."};
// The ids start again below the first block, at 65504.
const ResourceString SClearingClearing = {65504, "Clearing, clearing... cleared!"};
const ResourceString SClearingClearing1 = {65505, "Clearing, clearing... may be cleared!"};
const ResourceString SPutYourMessageHer = {65506, "Put your message here"};
const ResourceString SClearedMessageText = {65507, "Cleared message text..."};
const ResourceString SLoadingHelpFile = {65508, "Loading help file... loaded!"};
// Followed by the number of letters that went out as "?".
const ResourceString SWARNINGLettersThe = {65509, "WARNING: Letters the recipient's code page lacks (sent as \"?\"): "};
// Names the viewers to install, for when no help viewer opens the file.
const ResourceString SLoadingHelpFileNoViewer = {65510, "Loading help file... no help viewer opens it (install xchm or kchmviewer)."};
