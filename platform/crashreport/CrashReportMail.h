// The crash report mail: composed as a MIME message (a text part and one base64 part
// per attached file) and handed to the mail system with `sendmail -t`, which takes the
// recipients from the message's To: line.
//
// The mail program is $MOVRANI_SENDMAIL when set, else the first executable "sendmail" on
// PATH, else /usr/sbin/sendmail, else /usr/lib/sendmail. It is started without a shell,
// reads the message from a file in the private temporary folder and is given at most
// 60 seconds. Recipients and subject never carry line breaks into the
// header: a recipient list with a control character is refused as a whole.
#pragma once

#include <string>
#include <vector>

class CrashReportMail {
 public:
  // Splits "a@x; b@y, c@z" into its addresses; false (and no list) when none is left or
  // one holds a control character or a blank.
  static bool ParseAddresses(const std::string& addresses, std::vector<std::string>* list);

  // The whole message, CR LF line ends.
  static std::string Compose(const std::vector<std::string>& to, const std::string& subject,
                             const std::string& body, const std::vector<std::string>& attachments);

  // Hands the message to the mail program; true when it took it (exit code 0), else
  // false and why in *failure.
  static bool Send(const std::string& message, std::string* failure = nullptr);

  // The mail program, "" when there is none.
  static std::string SendmailPath();
};
