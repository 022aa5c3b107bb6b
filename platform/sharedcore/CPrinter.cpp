#include "CPrinter.h"

#include <cups/cups.h>
#include <cups/ipp.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Exception.h"

namespace {

std::string Text(ipp_attribute_t* a) {
  const char* s = a ? ippGetString(a, 0, nullptr) : nullptr;
  return s ? s : "";
}

// Ends a question that outlives its bound: at the deadline the connection is shut down,
// so that whatever libcups waits for returns at once.
class Deadline {
 public:
  explicit Deadline(int ms) : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {
    thread_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!cv_.wait_until(lock, end_, [this] { return done_; })) {
        expired_ = true;
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
      }
    });
  }
  ~Deadline() { Finish(); }
  void Watch(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    fd_ = fd;
    if (expired_ && fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  }
  // Stops the watch; true when the deadline had passed.
  bool Finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
      fd_ = -1;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    return expired_ || std::chrono::steady_clock::now() >= end_;
  }
  int RemainingMs() const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
  }

 private:
  std::chrono::steady_clock::time_point end_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  bool expired_ = false;
  int fd_ = -1;
  std::thread thread_;
};

// libcups asks for a password on the terminal when a scheduler wants one: here nobody
// is asked, so the question fails at once.
const char* NoPassword(const char* /*prompt*/, http_t* /*http*/, const char* /*method*/, const char* /*resource*/,
                       void* /*data*/) {
  return nullptr;
}

}  // namespace

CPrinter::CPrinter() {
  Ask();
  GetLocalPrinters();
}

CPrinter::~CPrinter() = default;

void CPrinter::Clear() {
  Printers.clear();
  Count = 0;
}

void CPrinter::GetLocalPrinters() { Fill(false); }

void CPrinter::GetConnectedPrinters() {
  Clear();
  if (!answered_) throw Exception(failure_);
  Fill(true);
}

void CPrinter::Fill(bool remote) {
  Clear();
  for (const Queue& q : queues_)
    if (q.remote == remote) Printers.push_back(q.record);
  Count = static_cast<int>(Printers.size());
}

void CPrinter::Ask() {
  queues_.clear();
  // The callback is libcups' setting of the calling thread.
  cupsSetPasswordCB2(NoPassword, nullptr);
  const std::string late = "The printer scheduler did not answer within 3 seconds";
  Deadline deadline(kQuestionTimeoutMs);
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              deadline.RemainingMs(), nullptr);
  if (!http) {
    // Refused (no scheduler) is no fault; a connect that ran out of time is.
    answered_ = !deadline.Finish();
    if (!answered_) failure_ = late;
    return;
  }
  deadline.Watch(httpGetFd(http));
  httpSetTimeout(http, kQuestionTimeoutMs / 1000.0, nullptr, nullptr);

  ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  static const char* const kAttrs[] = {"printer-name",      "printer-type",           "printer-state",
                                       "device-uri",        "printer-uri-supported",  "printer-make-and-model",
                                       "printer-is-shared", "printer-is-accepting-jobs",
                                       "server-is-sharing-printers"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(sizeof kAttrs / sizeof kAttrs[0]), nullptr, kAttrs);
  ipp_t* response = cupsDoRequest(http, request, "/");
  const ipp_status_t status = cupsLastError();
  const std::string statusText = cupsLastErrorString() ? cupsLastErrorString() : ippErrorString(status);
  httpClose(http);
  if (deadline.Finish()) {
    ippDelete(response);
    answered_ = false;
    failure_ = late;
    return;
  }
  // A scheduler without queues answers "not found"; any other error (a password
  // wanted, the question forbidden, a broken answer) is a question that failed.
  if (status == IPP_STATUS_ERROR_NOT_FOUND || (response && status <= IPP_STATUS_OK_EVENTS_COMPLETE)) {
    answered_ = true;
  } else {
    ippDelete(response);
    answered_ = false;
    failure_ = "The printer scheduler refused the question: " + statusText;
    return;
  }
  if (!response) return;

  Queue q;
  int type = 0, state = IPP_PSTATE_IDLE;
  bool accepting = true, shared = false, serverShares = true, any = false;
  std::string deviceUri, printerUri;
  auto flush = [&]() {
    if (!any || q.record.Name.empty()) return;
    if (type & (CUPS_PRINTER_CLASS | CUPS_PRINTER_IMPLICIT)) return;  // a group of queues, not a printer
    q.remote = (type & (CUPS_PRINTER_REMOTE | CUPS_PRINTER_DISCOVERED)) != 0;
    // A queue is shared only when the server shares its printers at all.
    q.record.ShareName = shared && serverShares ? q.record.Name : "";
    q.record.PortName = deviceUri.empty() ? printerUri : deviceUri;
    q.record.Available = (state != IPP_PSTATE_STOPPED && accepting) ? 1 : 0;
    q.record.ColorPrinter = (type & CUPS_PRINTER_COLOR) ? 1 : 0;
    q.record.EMFPrinter = 0;
    queues_.push_back(q);
  };
  for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
    const char* name = ippGetName(a);
    if (!name) {  // group separator: one printer ends
      flush();
      q = Queue{};
      type = 0;
      state = IPP_PSTATE_IDLE;
      accepting = true;
      shared = false;
      serverShares = true;
      any = false;
      deviceUri.clear();
      printerUri.clear();
      continue;
    }
    if (ippGetGroupTag(a) != IPP_TAG_PRINTER) continue;
    any = true;
    std::string n = name;
    if (n == "printer-name") q.record.Name = Text(a);
    else if (n == "printer-type") type = ippGetInteger(a, 0);
    else if (n == "printer-state") state = ippGetInteger(a, 0);
    else if (n == "device-uri") deviceUri = Text(a);
    else if (n == "printer-uri-supported") printerUri = Text(a);
    else if (n == "printer-make-and-model") q.record.DriverName = Text(a);
    else if (n == "printer-is-shared") shared = ippGetBoolean(a, 0) != 0;
    else if (n == "printer-is-accepting-jobs") accepting = ippGetBoolean(a, 0) != 0;
    else if (n == "server-is-sharing-printers") serverShares = ippGetBoolean(a, 0) != 0;
  }
  flush();
  ippDelete(response);
}
