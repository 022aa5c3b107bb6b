#include "CPrinter.h"

#include <cups/cups.h>
#include <cups/ipp.h>

namespace {

// Time-outs for the scheduler: connecting and each answer.
constexpr int kConnectTimeoutMs = 3000;
constexpr double kAnswerTimeoutS = 5.0;

std::string Text(ipp_attribute_t* a) {
  const char* s = a ? ippGetString(a, 0, nullptr) : nullptr;
  return s ? s : "";
}

}  // namespace

CPrinter::CPrinter() { GetLocalPrinters(); }

CPrinter::~CPrinter() = default;

void CPrinter::Clear() {
  Printers.clear();
  Count = 0;
}

void CPrinter::GetLocalPrinters() { Fill(false); }

void CPrinter::GetConnectedPrinters() { Fill(true); }

void CPrinter::Fill(bool remote) {
  Clear();
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs,
                              nullptr);
  if (!http) return;
  httpSetTimeout(http, kAnswerTimeoutS, nullptr, nullptr);

  ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  static const char* const kAttrs[] = {"printer-name",  "printer-type",           "printer-state",
                                       "device-uri",    "printer-uri-supported",  "printer-make-and-model",
                                       "printer-is-shared", "printer-is-accepting-jobs"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(sizeof kAttrs / sizeof kAttrs[0]), nullptr, kAttrs);
  ipp_t* response = cupsDoRequest(http, request, "/");
  if (response) {
    PrinterRecord rec;
    int type = 0, state = IPP_PSTATE_IDLE;
    bool accepting = true, shared = false, any = false;
    std::string deviceUri, printerUri;
    auto flush = [&]() {
      if (!any || rec.Name.empty()) return;
      bool isRemote = (type & (CUPS_PRINTER_REMOTE | CUPS_PRINTER_DISCOVERED)) != 0;
      if (isRemote != remote) return;
      rec.ShareName = shared ? rec.Name : "";
      rec.PortName = deviceUri.empty() ? printerUri : deviceUri;
      rec.Available = (state != IPP_PSTATE_STOPPED && accepting) ? 1 : 0;
      rec.ColorPrinter = (type & CUPS_PRINTER_COLOR) ? 1 : 0;
      rec.EMFPrinter = 0;
      Printers.push_back(rec);
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
      const char* name = ippGetName(a);
      if (!name) {  // group separator: one printer ends
        flush();
        rec = PrinterRecord{};
        type = 0;
        state = IPP_PSTATE_IDLE;
        accepting = true;
        shared = false;
        any = false;
        deviceUri.clear();
        printerUri.clear();
        continue;
      }
      if (ippGetGroupTag(a) != IPP_TAG_PRINTER) continue;
      any = true;
      std::string n = name;
      if (n == "printer-name") rec.Name = Text(a);
      else if (n == "printer-type") type = ippGetInteger(a, 0);
      else if (n == "printer-state") state = ippGetInteger(a, 0);
      else if (n == "device-uri") deviceUri = Text(a);
      else if (n == "printer-uri-supported") printerUri = Text(a);
      else if (n == "printer-make-and-model") rec.DriverName = Text(a);
      else if (n == "printer-is-shared") shared = ippGetBoolean(a, 0) != 0;
      else if (n == "printer-is-accepting-jobs") accepting = ippGetBoolean(a, 0) != 0;
    }
    flush();
    ippDelete(response);
  }
  httpClose(http);
  Count = static_cast<int>(Printers.size());
}
