/*
 * Keeps the query's parameters as owned heap objects, so a pointer returned by Items, FindParam or
 * AddParameter stays valid while the list grows and becomes invalid after Clear. Name lookups
 * compare through QString without regard to case.
 */
#include "TParameters.h"

#include <QString>

#include "Exception.h"

namespace {
bool SameName(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}
}  // namespace

TParameter* TParameters::Items(int index) {
  if (index < 0 || index >= Count())
    throw Exception("Parameter index out of range (" + std::to_string(index) + ", " +
                    std::to_string(Count()) + " parameters)");
  return items_[static_cast<size_t>(index)].get();
}

const TParameter* TParameters::Items(int index) const {
  // The const overload calls the non-const one, so both share a single range check and message.
  return const_cast<TParameters*>(this)->Items(index);
}

TParameter* TParameters::FindParam(const std::string& name) {
  // Parameters with empty names are skipped. When two parameters share a name, the first in list
  // order is found.
  for (auto& p : items_)
    if (!p->Name.empty() && SameName(p->Name, name)) return p.get();
  return nullptr;
}

TParameter* TParameters::ParamByName(const std::string& name) {
  TParameter* p = FindParam(name);
  if (!p) throw Exception("Parameter '" + name + "' not found");
  return p;
}

TParameter* TParameters::AddParameter(const std::string& name) {
  items_.push_back(std::make_unique<TParameter>(name));
  return items_.back().get();
}

void TParameters::Clear() { items_.clear(); }
