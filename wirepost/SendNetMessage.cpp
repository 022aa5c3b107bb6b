#include "SendNetMessage.h"

#include <QString>
#include <cstring>
#include <memory>

#include "CEnv.h"
#include "NetMessageBufferSend.h"
#include "Prjconst.h"
#include "SystemNames.h"
#include "TJvBalloonHint.h"
#include "TMemo.h"
#include "TfWirepost.h"
#include "WirepostGlobals.h"

namespace {

constexpr size_t kNameUnits = 399;      // with the terminator
constexpr size_t kMessageUnits = 5985;  // with the terminator

void Log(const std::string& line) { fWirepost->Memo2->AddLine(line); }

std::u16string Wide(const std::string& text) {
  QString s = QString::fromStdString(text);
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

// The wide text into a zeroed buffer of `units` units, leaving the last one zero.
void ToWide(const std::u16string& text, char16_t* wide, size_t units) {
  size_t n = std::min(text.size(), units - 1);
  std::memcpy(wide, text.data(), n * sizeof(char16_t));
}

// The recipient fits when it takes at most 398 bytes in the ANSI code page of the
// user's character-type locale (a letter that page lacks counting as its one "?") and
// at most 398 UTF-16 units in the buffer.
bool RecipientFits(const std::u16string& recipient) {
  if (recipient.size() > kNameUnits - 1) return false;
  return netmessage::ToCodePage(recipient, netmessage::UserAnsiCodePage()).size() <= kNameUnits - 1;
}

// The send blocks the only thread for up to a minute: before it, the balloon hint
// goes and the whole window is painted as it stands, so that neither the balloon nor
// a stale pane stays on screen during the wait.
void ShowTheWait() {
  fWirepost->JvBalloonHint1->CancelHint();
  fWirepost->repaint();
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
  ToWide(Wide(computerName), sender, kNameUnits);
  const std::u16string target = Wide(recipient.empty() ? userName : recipient);
  // A longer name is refused, not cut.
  bool refused = !RecipientFits(target);
  if (!refused) ToWide(target, to, kNameUnits);
  if (QString::fromStdString(message).size() > static_cast<qsizetype>(kMessageUnits - 1)) refused = true;
  if (!refused) CEnv::ANSI2Unicode(message.c_str(), buffer.get(), kMessageUnits);

  fWirepost->Memo2->clear();
  Log(LoadResString(SMessageFromCompute) + computerName);
  Log(LoadResString(SMessageFromUser) + userName);
  Log(LoadResString(SMessageToUserComp) + recipient);

  uint32_t status = 0;
  size_t units = 0;
  try {
    Log(LoadResString(SPreparingToSendMe));
    if (refused) {
      status = netmessage::kInvalidParameter;
    } else {
      units = std::char_traits<char16_t>::length(buffer.get());
      ShowTheWait();
      status = NetMessageBufferSend(nullptr, to, sender, reinterpret_cast<const uint8_t*>(buffer.get()),
                                    static_cast<uint32_t>(units * 2));
    }
  } catch (...) {
    Log(LoadResString(SErrorSendingMessag));
    return false;
  }
  // The letters that went out as "?", in the code page the service sent in.
  size_t lost = 0;
  if (status == netmessage::kSuccess)
    netmessage::ToCodePage(std::u16string(buffer.get(), units), netmessage::UserCodePage(), &lost);
  buffer.reset();

  switch (status) {
    case 0:
      Log(LoadResString(SMessageSuccessfully));
      if (lost > 0) Log(LoadResString(SWARNINGLettersThe) + std::to_string(lost));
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
