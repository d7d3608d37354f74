/*
 * Stores an object's own properties in insertion order and finds them by exact or case-folded
 * name. Array-index names are found through a table by number, other names through an
 * open-addressing hash once a map outgrows a scan, and folded names through a second hash built on
 * demand. Removal marks entries dead, and a later insertion compacts them. Object answers
 * own-property reads, tests and deletes over this map, treats __proto__ as the prototype link,
 * hides properties by SWF version and reads accessors through their getters. ArrayObject and
 * StringObject override these for their built-in length, and each Trace marks what its object
 * keeps alive for the collector.
 */
#include "movie/avm1/Object.h"

#include "movie/avm1/Activation.h"
#include "movie/avm1/Utf16.h"

namespace quorvane::movie::avm1 {

void MarkValue(std::vector<GcCell*>& work, const Value& v) {
  if (Object* o = v.AsObject()) Mark(work, o);
}

// Each version flag hides the property below that SWF version, so with several flags the highest
// one decides; e.g. kVersion7 with v = 6 returns false.
bool Property::VisibleIn(int v) const {
  if ((flags & kVersion6) && v < 6) return false;
  if ((flags & kVersion7) && v < 7) return false;
  if ((flags & kVersion8) && v < 8) return false;
  if ((flags & kVersion9) && v < 9) return false;
  if ((flags & kVersion10) && v < 10) return false;
  return true;
}

uint32_t PropertyMap::HashOf(std::string_view name) {
  // FNV-1a: names are short, and this needs no setup.
  uint32_t h = 2166136261u;
  // Bytes are hashed as unsigned char, so names with high bytes hash alike whether char is signed
  // or not.
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

// index is the name's array index or -1, and hash is used only for a non-index name. An index name
// is looked up in elements_ first; it can be in the hash table only if some index was hashed, so
// the search ends there when hashedIndices_ is 0.
int64_t PropertyMap::LocateExact(std::string_view name, int64_t index, uint32_t hash) const {
  if (index >= 0) {
    if (static_cast<uint64_t>(index) < elements_.size()) {
      uint32_t slot = elements_[index];
      if (slot && !entries_[slot - 1].dead) return slot - 1;
    }
    if (hashedIndices_ == 0) return -1;
  }
  // Without a name table every live entry is compared, index names included.
  if (!HasNameTable()) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      if (!e.dead && e.name.size() == name.size() && e.name == name) return static_cast<int64_t>(i);
    }
    return -1;
  }
  if (index >= 0) hash = HashOf(name);  // an index kept apart from the run
  const std::vector<uint32_t>& table = tables_->names;
  const size_t mask = table.size() - 1;
  // Linear probing: the table is kept at most half full, so an empty slot always ends a failed
  // search. Dead entries keep their slots and are passed over.
  for (size_t s = hash & mask;; s = (s + 1) & mask) {
    uint32_t slot = table[s];
    if (!slot) return -1;
    const Entry& e = entries_[slot - 1];
    if (e.hash == hash && !e.dead && e.name == name) return slot - 1;
  }
}

// Folded hashes are computed once per entry and cached in its mutable fields. Small maps are
// scanned in order, so the first match is the earliest. Larger maps fill a second probing table
// incrementally: foldCovered counts the entries already entered, so each lookup adds only entries
// inserted since the last one.
int64_t PropertyMap::LocateFolded(std::string_view name) const {
  // The earliest property whose folded name matches.
  const std::string key = CaseFold(name);
  const uint32_t hash = HashOf(key);
  auto foldOf = [&](uint32_t pos) -> uint32_t {
    const Entry& e = entries_[pos];
    if (!e.folded) {
      e.foldHash = HashOf(CaseFold(e.name));
      e.folded = true;
    }
    return e.foldHash;
  };
  if (entries_.size() <= kScanLimit) {
    for (uint32_t i = 0; i < entries_.size(); ++i)
      if (!entries_[i].dead && foldOf(i) == hash && CaseFold(entries_[i].name) == key) return i;
    return -1;
  }
  Tables& t = TablesMade();
  if (t.foldCovered < entries_.size()) {
    // When the table would pass half full, it is remade at four times the entries or more and
    // refilled from the start; e.g. 9 entries give 16, 32, then 64 slots.
    if ((entries_.size() + 1) * 2 > t.folded.size()) {
      size_t size = 16;
      while (size < (entries_.size() + 1) * 4) size *= 2;
      t.folded.assign(size, 0);
      t.foldCovered = 0;
    }
    const size_t mask = t.folded.size() - 1;
    for (; t.foldCovered < entries_.size(); ++t.foldCovered) {
      size_t s = foldOf(t.foldCovered) & mask;
      while (t.folded[s]) s = (s + 1) & mask;
      t.folded[s] = t.foldCovered + 1;
    }
  }
  const size_t mask = t.folded.size() - 1;
  int64_t best = -1;
  // Several entries can fold alike ("Foo" and "foo"), so the whole probe run is walked and the
  // lowest position kept; later positions are skipped before folding their names.
  for (size_t s = hash & mask; t.folded[s]; s = (s + 1) & mask) {
    uint32_t pos = t.folded[s] - 1;
    const Entry& e = entries_[pos];
    if (e.dead || e.foldHash != hash || (best >= 0 && pos > best)) continue;
    if (CaseFold(e.name) == key) best = pos;
  }
  return best;
}

// The exact spelling is tried first even for case-insensitive lookups, so an exact match wins over
// a folded one. Index names pass hash 0 because LocateExact finds them by number or rehashes them.
int64_t PropertyMap::Locate(std::string_view name, bool caseSensitive) const {
  int64_t index = ArrayIndexOf(name);
  int64_t pos = LocateExact(name, index, index >= 0 ? 0 : HashOf(name));
  if (pos >= 0 || caseSensitive || index >= 0) return pos;  // digits fold to themselves
  return LocateFolded(name);
}

Property* PropertyMap::Find(std::string_view name, bool caseSensitive) {
  int64_t pos = Locate(name, caseSensitive);
  return pos >= 0 ? &entries_[pos].prop : nullptr;
}

Property* PropertyMap::FindIndex(uint32_t i) {
  if (i < elements_.size()) {
    uint32_t slot = elements_[i];
    if (slot && !entries_[slot - 1].dead) return &entries_[slot - 1].prop;
  }
  // Indices above 0x7fffffff are never array indices, and names are formatted only when some index
  // was hashed.
  if (hashedIndices_ == 0 || i > 0x7fffffffu) return nullptr;
  return Find(std::to_string(i), true);
}

const std::string* PropertyMap::FindName(std::string_view name, bool caseSensitive) const {
  int64_t pos = Locate(name, caseSensitive);
  return pos >= 0 ? &entries_[pos].name : nullptr;
}

Property& PropertyMap::Insert(std::string_view name, Property p) {
  // Every insertion changes layout_, so positions taken before it must be looked up again. Gaps
  // are compacted only when more than kScanLimit entries are dead and they are over half of all
  // entries.
  ++layout_;
  if (dead_ > kScanLimit && dead_ * 2 > entries_.size()) Compact();
  if (entries_.size() >= 0xfffffff0u) throw ScriptAbort{"An object grew too large to keep and the script was stopped"};
  const uint32_t pos = static_cast<uint32_t>(entries_.size());
  Entry& e = entries_.emplace_back();
  e.name = std::string(name);
  e.prop = std::move(p);
  int64_t index = ArrayIndexOf(name);
  // Indices up to a little past twice the size are kept by number; a far one
  // (a sparse array) would make the table mostly holes.
  if (index >= 0 && static_cast<uint64_t>(index) < std::max<uint64_t>(elements_.size(), 2 * Size() + 64)) {
    // Size() already counts the new entry; e.g. with 11 live properties, index 80 is below 2*11+64
    // = 86 and kept by number, while index 100 is hashed.
    e.index = static_cast<int32_t>(index);
    if (static_cast<uint64_t>(index) >= elements_.size()) {
      // Doubling capacity keeps appending indices one by one amortised constant time.
      if (static_cast<size_t>(index) >= elements_.capacity())
        elements_.reserve(std::max<size_t>(static_cast<size_t>(index) + 1, elements_.capacity() * 2));
      elements_.resize(static_cast<size_t>(index) + 1, 0);
    }
    elements_[index] = pos + 1;
    // Index entries never enter the name table, but passing kScanLimit still builds it for the
    // other names.
    if (!HasNameTable() && entries_.size() > kScanLimit) RebuildTable();
    return e.prop;
  }
  // Counting a hashed index tells LocateExact and FindIndex to search the hash table for index
  // names too.
  if (index >= 0) ++hashedIndices_;
  e.hash = HashOf(name);
  // Past kScanLimit, the first AddToTable finds an empty table and builds it through RebuildTable.
  if (HasNameTable() || entries_.size() > kScanLimit) AddToTable(pos);
  return e.prop;
}

void PropertyMap::AddToTable(uint32_t pos) {
  Tables& t = TablesMade();
  // Keeps at most half the slots used, which the probe loops rely on to stop.
  if ((t.used + 1) * 2 > t.names.size()) {
    RebuildTable();  // enters every hashed entry, pos included
    return;
  }
  const size_t mask = t.names.size() - 1;
  size_t s = entries_[pos].hash & mask;
  while (t.names[s]) s = (s + 1) & mask;
  t.names[s] = pos + 1;
  ++t.used;
}

void PropertyMap::RebuildTable() {
  size_t size = 16;
  while (size < (entries_.size() + 1) * 4) size *= 2;
  Tables& t = TablesMade();
  t.names.assign(size, 0);
  t.used = 0;
  const size_t mask = size - 1;
  for (uint32_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.dead || e.index >= 0) continue;
    size_t s = e.hash & mask;
    while (t.names[s]) s = (s + 1) & mask;
    t.names[s] = i + 1;
    ++t.used;
  }
}

// The entry is only marked dead, so other positions stay valid for AtPosition until Compact. Its
// name-table slot stays too. Clearing prop drops the value and accessors at once, and clearing
// elements_ hides the index from FindIndex.
bool PropertyMap::Erase(std::string_view name, bool caseSensitive) {
  int64_t pos = Locate(name, caseSensitive);
  if (pos < 0) return false;
  ++layout_;
  Entry& e = entries_[pos];
  e.dead = true;
  e.prop = Property{};
  if (e.index >= 0) elements_[e.index] = 0;
  ++dead_;
  return true;
}

// Live entries move down in order, so every position changes: elements_ is refilled from each
// entry's index and both hash tables are dropped. The name table is remade only above kScanLimit,
// and the folded one on the next folded lookup.
void PropertyMap::Compact() {
  size_t out = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].dead) continue;
    if (out != i) entries_[out] = std::move(entries_[i]);
    ++out;
  }
  entries_.resize(out);
  dead_ = 0;
  std::fill(elements_.begin(), elements_.end(), 0);
  for (uint32_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].index >= 0) elements_[entries_[i].index] = i + 1;
  tables_.reset();
  if (entries_.size() > kScanLimit) RebuildTable();
}

void Object::Trace(std::vector<GcCell*>& work) const {
  Mark(work, proto_);
  // ForEach skips dead entries, so erased properties keep nothing alive.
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
  if (extras_)
    for (Object* i : extras_->interfaces) Mark(work, i);
  if (nativeData) nativeData->Trace(work);
}

// A non-object value cuts the chain and is kept only for __proto__ to read back. Undefined clears
// it without allocating Extras.
void Object::SetProtoValue(const Value& v) {
  if (Object* o = v.AsObject()) {
    SetProto(o);
    return;
  }
  proto_ = nullptr;
  if (!v.IsUndefined()) MadeExtras().protoValue = v;
  else if (extras_) extras_->protoValue = Value();
}

Value Object::ProtoValue() const {
  if (proto_) return Value(proto_);
  return extras_ ? extras_->protoValue : Value();
}

const std::vector<Object*>& Object::Interfaces() const {
  static const std::vector<Object*> none;
  return extras_ ? extras_->interfaces : none;
}

void Object::DeclareInterfaces(std::vector<Object*> prototypes) {
  Extras& extras = MadeExtras();
  extras.interfaces = std::move(prototypes);
  extras.implementsDeclared = true;
}

bool Object::GetLocal(Activation& act, std::string_view name, Value& out, Object* receiver) {
  bool cs = act.CaseSensitive();
  // __proto__ comes from the prototype link, not the map, and counts as absent when it reads
  // undefined.
  if (cs ? name == "__proto__" : EqualsIgnoreCase(name, "__proto__")) {
    out = ProtoValue();
    return !out.IsUndefined();
  }
  Property* p = props_.Find(name, cs);
  if (!p || !p->VisibleIn(act.SwfVersion())) return false;
  // With this set to receiver, the getter gives the value; a setter-only property reads as
  // undefined but still counts as present.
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
  // Properties hidden from this SWF version count as absent, as in GetLocal.
  if (cs ? name == "__proto__" : EqualsIgnoreCase(name, "__proto__")) return !ProtoValue().IsUndefined();
  Property* p = props_.Find(name, cs);
  return p && p->VisibleIn(act.SwfVersion());
}

bool Object::Delete(Activation& act, std::string_view name) {
  bool cs = act.CaseSensitive();
  if (cs ? name == "__proto__" : EqualsIgnoreCase(name, "__proto__")) {
    // Deleting __proto__ cuts the chain and succeeds only if there was a value.
    if (ProtoValue().IsUndefined()) return false;
    SetProto(nullptr);
    return true;
  }
  Property* p = props_.Find(name, cs);
  if (!p || !p->VisibleIn(act.SwfVersion())) return false;
  if (p->flags & kDontDelete) return false;
  // Erase locates with the same name and case mode, so it removes the entry Find returned.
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

// Always looks up case-sensitively. Redefining turns an accessor into a plain value and replaces
// the flags.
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

// Any stored value is cleared, so reads go through the accessors alone.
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

// Accepts only canonical decimals: no sign, no leading zero except "0" itself, and at most
// 0x7fffffff; e.g. "007" and "2147483648" give -1.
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
  // The name is compared exactly, whatever the SWF version's case rule.
  if (name == "length" && !arrayLengthIsProperty_) {
    out = Value(static_cast<double>(arrayLength_));
    return true;
  }
  return Object::GetLocal(act, name, out, receiver);
}

bool ArrayObject::HasOwn(Activation& act, std::string_view name) {
  // An array's length always exists and can never be deleted.
  if (name == "length") return true;
  return Object::HasOwn(act, name);
}

bool ArrayObject::Delete(Activation& act, std::string_view name) {
  if (name == "length") return false;
  return Object::Delete(act, name);
}

bool ArrayObject::SetSpecial(Activation& act, std::string_view name, const Value& value) {
  if (name == "length" && !arrayLengthIsProperty_) {
    double n = act.ToNumber(value);
    // NaN and negatives become 0, large values clamp to 0x7fffffff, and fractions truncate; e.g.
    // -3 empties the array and 2.7 keeps elements 0 and 1.
    if (std::isnan(n) || n < 0) n = 0;
    SetLength(act, static_cast<int32_t>(std::min(n, 2147483647.0)));
    return true;
  }
  int64_t idx = ArrayIndexOf(name);
  if (idx >= 0) {
    // Index names go through Put so the length grows past them.
    Put(act, static_cast<int32_t>(idx), value);
    return true;
  }
  return false;
}

void ArrayObject::SetLength(Activation& act, int32_t n) {
  // Only shortening removes anything: every index name at or past n unless kDontDelete. Non-index
  // names give -1 and always stay. Names are gathered first, then erased.
  if (n < arrayLength_) {
    std::vector<std::string> doomed;
    props_.ForEach([&](const std::string& k, const Property& p) {
      int64_t i = ArrayIndexOf(k);
      if (i >= n && !(p.flags & kDontDelete)) doomed.push_back(k);
    });
    for (const auto& k : doomed) props_.Erase(k, true);
  }
  arrayLength_ = n;
}

Value ArrayObject::At(Activation& act, int32_t i) {
  // Non-negative indices use the number table without formatting a name.
  Property* p = i >= 0 ? props_.FindIndex(static_cast<uint32_t>(i)) : props_.Find(std::to_string(i), true);
  // Accessor elements are read through act.Get so their getter runs; missing ones read undefined.
  return p ? (p->IsVirtual() ? act.Get(this, std::to_string(i)) : p->value) : Value();
}

void ArrayObject::Put(Activation& act, int32_t i, Value v) {
  Property* p = i >= 0 ? props_.FindIndex(static_cast<uint32_t>(i)) : props_.Find(std::to_string(i), true);
  if (p) {
    p->value = std::move(v);
  } else {
    act.rt().ChargeWork(4);  // a new element is a good deal of work
    Property np;
    np.value = std::move(v);
    props_.Insert(std::to_string(i), std::move(np));
  }
  // The length grows to i + 1 only when i reaches it; a negative i never changes it.
  if (i >= arrayLength_) arrayLength_ = i + 1;
}

void ArrayObject::AdoptElements() {
  int64_t top = -1;
  // E.g. an object with "0" and "5" gets length 6, unless its length was already larger.
  props_.ForEach([&](const std::string& k, const Property&) { top = std::max(top, ArrayIndexOf(k)); });
  arrayLength_ = static_cast<int32_t>(std::max<int64_t>(arrayLength_, top + 1));
  if (Property* own = props_.Find("length", true)) {
    if (own->IsVirtual()) arrayLengthIsProperty_ = true;
    else props_.Erase("length", true);
  }
}

namespace {

bool IsStringLength(Activation& act, std::string_view name) {
  return act.CaseSensitive() ? name == "length" : EqualsIgnoreCase(name, "length");
}

}  // namespace

bool StringObject::GetLocal(Activation& act, std::string_view name, Value& out, Object* receiver) {
  if (IsStringLength(act, name) && !props_.Find(name, act.CaseSensitive())) {
    // An own "length" property takes precedence; otherwise the text's UTF-16 unit count is
    // returned, so a character outside the BMP counts 2.
    out = Value(static_cast<double>(primitive.Utf16Size()));
    return true;
  }
  return Object::GetLocal(act, name, out, receiver);
}

bool StringObject::HasOwn(Activation& act, std::string_view name) {
  return IsStringLength(act, name) || Object::HasOwn(act, name);
}

bool StringObject::SetSpecial(Activation& act, std::string_view name, const Value&) {
  // Returning true swallows writes to the built-in length, making it read-only; with an own
  // "length" property the write proceeds normally.
  return IsStringLength(act, name) && !props_.Find(name, act.CaseSensitive());
}

bool StringObject::Delete(Activation& act, std::string_view name) {
  if (IsStringLength(act, name) && !props_.Find(name, act.CaseSensitive())) return false;
  return Object::Delete(act, name);
}

Object* HoldPrimitive(Object* o, const Value& v) {
  if (v.IsString()) {
    // For an object of any other kind BecomeKind returns nullptr and o is kept as it is, still
    // marked String.
    if (Object* made = BecomeKind<StringObject>(o)) o = made;
    o->native = Object::Native::String;
  } else {
    // Any value that is not a string or a boolean is recorded as Number.
    o->native = v.IsBoolean() ? Object::Native::Boolean : Object::Native::Number;
  }
  o->primitive = v;
  return o;
}

}  // namespace quorvane::movie::avm1
