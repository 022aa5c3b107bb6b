#include "SendNetMessage.h"

#include <QString>
#include <cstring>
#include <memory>

#include "CEnv.h"
#include "NetMessageBufferSend.h"
#include "Prjconst.h"
#include "SystemNames.h"
#include "TMemo.h"
#include "TfWirepost.h"
#include "WirepostGlobals.h"

namespace {

constexpr size_t kNameUnits = 399;      // with the terminator
constexpr size_t kMessageUnits = 5985;  // with the terminator

// Appends a line and paints the pane at once: the send blocks the only thread, so the
// pane must show the wait it announces before the call, not after it.
void Log(const std::string& line) {
  fWirepost->Memo2->AddLine(line);
  fWirepost->Memo2->repaint();
}

// UTF-8 text into a zeroed UTF-16 buffer of `units` units, leaving the last one zero.
void ToWide(const char* text, char16_t* wide, size_t units) {
  QString s = QString::fromUtf8(text);
  size_t n = std::min(static_cast<size_t>(s.size()), units - 1);
  std::memcpy(wide, s.utf16(), n * sizeof(char16_t));
}

}  // namespace

bool SendNetMessage(const std::string& recipient, const std::string& message) {
  std::unique_ptr<char16_t[]> buffer(new char16_t[kMessageUnits]);
  buffer[0] = 0;
  buffer[1] = 0;

  char computerName[256] = {};
  char userName[256] = {};
  uint32_t size = 256;
  sysnames::GetComputerNameA(computerName, &size);
  size = 256;
  sysnames::GetUserNameA(userName, &size);

  char16_t sender[kNameUnits] = {};
  char16_t to[kNameUnits] = {};
  ToWide(computerName, sender, kNameUnits);
  const char* target = recipient.empty() ? userName : recipient.c_str();
  // The recipient buffer holds 398 bytes' worth; a longer name is refused, not cut.
  bool refused = std::strlen(target) > kNameUnits - 1;
  if (!refused) ToWide(target, to, kNameUnits);
  if (QString::fromStdString(message).size() > static_cast<qsizetype>(kMessageUnits - 1)) refused = true;
  if (!refused) CEnv::ANSI2Unicode(message.c_str(), buffer.get(), kMessageUnits);

  fWirepost->Memo2->clear();
  fWirepost->Memo2->repaint();
  Log(LoadResString(SMessageFromCompute) + computerName);
  Log(LoadResString(SMessageFromUser) + userName);
  Log(LoadResString(SMessageToUserComp) + recipient);

  uint32_t status = 0;
  try {
    Log(LoadResString(SPreparingToSendMe));
    if (refused) {
      status = netmessage::kInvalidParameter;
    } else {
      size_t units = std::char_traits<char16_t>::length(buffer.get());
      status = NetMessageBufferSend(nullptr, to, sender, reinterpret_cast<const uint8_t*>(buffer.get()),
                                    static_cast<uint32_t>(units * 2));
    }
  } catch (...) {
    Log(LoadResString(SErrorSendingMessag));
    return false;
  }
  buffer.reset();

  switch (status) {
    case 0:
      Log(LoadResString(SMessageSuccessfully));
      return true;
    case 5:
      Log(LoadResString(SERRORYouDoNotHa));
      break;
    case 50:
      Log(LoadResString(SERRORThisNetwork));
      break;
    case 87:
      Log(LoadResString(SERROROneOfThePa));
      break;
    case 2136:
      Log(LoadResString(SERRORAGeneralFai));
      break;
    case 2273:
      Log(LoadResString(SERRORTheUserName));
      break;
    default:
      Log(LoadResString(SERROR) + std::to_string(status) + LoadResString(SUnknownError));
      break;
  }
  return false;
}
