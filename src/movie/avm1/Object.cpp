#include "movie/avm1/Object.h"

#include "movie/avm1/Activation.h"
#include "movie/avm1/Utf16.h"

namespace quorvane::movie::avm1 {

void MarkValue(std::vector<GcCell*>& work, const Value& v) {
  if (Object* o = v.AsObject()) Mark(work, o);
}

bool Property::VisibleIn(int v) const {
  if ((flags & kVersion6) && v < 6) return false;
  if ((flags & kVersion7) && v < 7) return false;
  if ((flags & kVersion8) && v < 8) return false;
  if ((flags & kVersion9) && v < 9) return false;
  if ((flags & kVersion10) && v < 10) return false;
  return true;
}

Property* PropertyMap::Find(std::string_view name, bool caseSensitive) {
  auto it = exact_.find(name);
  if (it != exact_.end()) return &entries_[it->second].prop;
  if (caseSensitive) return nullptr;
  auto lt = lower_.find(CaseFold(name));
  if (lt != lower_.end()) return &entries_[lt->second].prop;
  return nullptr;
}

const std::string* PropertyMap::FindName(std::string_view name, bool caseSensitive) const {
  auto it = exact_.find(name);
  if (it != exact_.end()) return &entries_[it->second].name;
  if (caseSensitive) return nullptr;
  auto lt = lower_.find(CaseFold(name));
  if (lt != lower_.end()) return &entries_[lt->second].name;
  return nullptr;
}

Property& PropertyMap::Insert(std::string_view name, Property p) {
  uint32_t index = static_cast<uint32_t>(entries_.size());
  entries_.push_back({std::string(name), std::move(p)});
  exact_.emplace(std::string(name), index);
  lower_.emplace(CaseFold(name), index);
  return entries_.back().prop;
}

bool PropertyMap::Erase(std::string_view name, bool caseSensitive) {
  auto it = exact_.find(name);
  uint32_t index;
  if (it != exact_.end()) {
    index = it->second;
  } else {
    if (caseSensitive) return false;
    auto lt = lower_.find(CaseFold(name));
    if (lt == lower_.end()) return false;
    index = lt->second;
  }
  entries_.erase(entries_.begin() + index);
  Reindex();
  return true;
}

void PropertyMap::Reindex() {
  exact_.clear();
  lower_.clear();
  for (uint32_t i = 0; i < entries_.size(); ++i) {
    exact_.emplace(entries_[i].name, i);
    lower_.emplace(CaseFold(entries_[i].name), i);
  }
}

void Object::Trace(std::vector<GcCell*>& work) const {
  Mark(work, proto_);
  props_.ForEach([&](const std::string&, const Property& p) {
    MarkValue(work, p.value);
    Mark(work, p.getter);
    Mark(work, p.setter);
  });
  for (const auto& w : watchers_) {
    Mark(work, w.callback);
    MarkValue(work, w.userData);
  }
  MarkValue(work, primitive);
  for (Object* i : interfaces) Mark(work, i);
  if (nativeData) nativeData->Trace(work);
}

bool Object::GetLocal(Activation& act, std::string_view name, Value& out, Object* receiver) {
  bool cs = act.CaseSensitive();
  if (cs ? name == "__proto__" : EqualsIgnoreCase(name, "__proto__")) {
    if (!proto_) return false;
    out = Value(proto_);
    return true;
  }
  Property* p = props_.Find(name, cs);
  if (!p || !p->VisibleIn(act.SwfVersion())) return false;
  if (p->IsVirtual()) {
    // Nested too deep, the property reads as its stored value.
    Value stored = p->value;
    out = Value();
    if (p->getter && !act.CallReentrant(p->reentryId, Value(p->getter), receiver, {}, out)) out = stored;
    return true;
  }
  out = p->value;
  return true;
}

bool Object::HasOwn(Activation& act, std::string_view name) {
  bool cs = act.CaseSensitive();
  if (cs ? name == "__proto__" : EqualsIgnoreCase(name, "__proto__")) return proto_ != nullptr;
  Property* p = props_.Find(name, cs);
  return p && p->VisibleIn(act.SwfVersion());
}

bool Object::Delete(Activation& act, std::string_view name) {
  bool cs = act.CaseSensitive();
  if (cs ? name == "__proto__" : EqualsIgnoreCase(name, "__proto__")) {
    if (!proto_) return false;
    proto_ = nullptr;
    return true;
  }
  Property* p = props_.Find(name, cs);
  if (!p || !p->VisibleIn(act.SwfVersion())) return false;
  if (p->flags & kDontDelete) return false;
  props_.Erase(name, cs);
  return true;
}

void Object::OwnKeys(Activation& act, std::vector<std::string>& out) {
  // The most recently added property enumerates first; properties hidden
  // from this SWF version still enumerate.
  props_.ForEachReverse([&](const std::string& name, const Property& p) {
    if (!(p.flags & kDontEnum)) out.push_back(name);
  });
}

void Object::DefineValue(std::string_view name, Value v, uint16_t flags) {
  Property* p = props_.Find(name, true);
  if (p) {
    p->value = std::move(v);
    p->getter = p->setter = nullptr;
    p->flags = flags;
    return;
  }
  Property np;
  np.value = std::move(v);
  np.flags = flags;
  props_.Insert(name, std::move(np));
}

void Object::DefineAccessor(std::string_view name, Object* getter, Object* setter, uint16_t flags) {
  Property* p = props_.Find(name, true);
  if (!p) p = &props_.Insert(name, Property{});
  p->value = Value();
  p->getter = getter;
  p->setter = setter;
  p->flags = flags;
}

void FunctionObject::Trace(std::vector<GcCell*>& work) const {
  Object::Trace(work);
  Mark(work, scope);
  Mark(work, baseClip);
}

int64_t ArrayIndexOf(std::string_view name) {
  if (name.empty() || name.size() > 10) return -1;
  if (name.size() > 1 && name[0] == '0') return -1;
  int64_t v = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v <= 0x7fffffff ? v : -1;
}

bool ArrayObject::GetLocal(Activation& act, std::string_view name, Value& out, Object* receiver) {
  if (name == "length") {
    out = Value(static_cast<double>(length_));
    return true;
  }
  return Object::GetLocal(act, name, out, receiver);
}

bool ArrayObject::HasOwn(Activation& act, std::string_view name) {
  if (name == "length") return true;
  return Object::HasOwn(act, name);
}

bool ArrayObject::Delete(Activation& act, std::string_view name) {
  if (name == "length") return false;
  return Object::Delete(act, name);
}

bool ArrayObject::SetSpecial(Activation& act, std::string_view name, const Value& value) {
  if (name == "length") {
    double n = act.ToNumber(value);
    if (std::isnan(n) || n < 0) n = 0;
    SetLength(act, static_cast<int32_t>(std::min(n, 2147483647.0)));
    return true;
  }
  int64_t idx = ArrayIndexOf(name);
  if (idx >= 0) {
    Put(act, static_cast<int32_t>(idx), value);
    return true;
  }
  return false;
}

void ArrayObject::SetLength(Activation& act, int32_t n) {
  if (n < length_) {
    std::vector<std::string> doomed;
    props_.ForEach([&](const std::string& k, const Property& p) {
      int64_t i = ArrayIndexOf(k);
      if (i >= n && !(p.flags & kDontDelete)) doomed.push_back(k);
    });
    for (const auto& k : doomed) props_.Erase(k, true);
  }
  length_ = n;
}

Value ArrayObject::At(Activation& act, int32_t i) {
  Property* p = props_.Find(std::to_string(i), true);
  return p ? (p->IsVirtual() ? act.Get(this, std::to_string(i)) : p->value) : Value();
}

void ArrayObject::Put(Activation& act, int32_t i, Value v) {
  std::string key = std::to_string(i);
  Property* p = props_.Find(key, true);
  if (p) {
    p->value = std::move(v);
  } else {
    act.rt().ChargeWork(4);  // a new element is a good deal of work
    Property np;
    np.value = std::move(v);
    props_.Insert(key, std::move(np));
  }
  if (i >= length_) length_ = i + 1;
}

}  // namespace quorvane::movie::avm1
