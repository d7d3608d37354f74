// Array: a plain object whose numeric properties are its elements.

#include <algorithm>

#include "movie/avm1/Utf16.h"

#include "movie/avm1/builtins/Builtins.h"

namespace quorvane::movie::avm1::builtins {

namespace {

int32_t LengthOf(Activation& act, Object* o) {
  if (auto* a = dynamic_cast<ArrayObject*>(o)) return a->Length();
  double n = act.ToNumber(act.Get(o, "length"));
  return std::isnan(n) || n < 0 ? 0 : static_cast<int32_t>(std::min(n, 1e7));
}

std::vector<Value> Elements(Activation& act, Object* o) {
  std::vector<Value> out;
  if (!o) return out;
  int32_t n = LengthOf(act, o);
  out.reserve(std::min(n, int32_t{1} << 16));
  for (int32_t i = 0; i < n; ++i) {
    act.rt().ChargeWork(1);
    out.push_back(act.Get(o, std::to_string(i)));
  }
  return out;
}

void Store(Activation& act, Object* o, const std::vector<Value>& values) {
  if (auto* a = dynamic_cast<ArrayObject*>(o)) {
    // Elements already there in index order take their new values in place
    // (removing and adding back every one would cost far more than the work).
    bool inPlace = static_cast<size_t>(a->Length()) == values.size();
    if (inPlace) {
      int32_t expected = 0;
      a->Props().ForEach([&](const std::string& k, const Property& p) {
        if (ArrayIndexOf(k) < 0) return;
        if (ArrayIndexOf(k) != expected++ || p.IsVirtual() || (p.flags & kReadOnly)) inPlace = false;
      });
      inPlace = inPlace && static_cast<size_t>(expected) == values.size();
    }
    if (inPlace) {
      for (size_t i = 0; i < values.size(); ++i) a->Put(act, static_cast<int32_t>(i), values[i]);
      return;
    }
    a->SetLength(act, 0);
    for (size_t i = 0; i < values.size(); ++i) a->Put(act, static_cast<int32_t>(i), values[i]);
    return;
  }
  for (size_t i = 0; i < values.size(); ++i) act.Set(o, std::to_string(i), values[i]);
  act.Set(o, "length", Value(static_cast<double>(values.size())));
}

ArrayObject* NewArrayOf(Activation& act, const std::vector<Value>& values) {
  ArrayObject* a = act.rt().NewArray();
  for (size_t i = 0; i < values.size(); ++i) a->Put(act, static_cast<int32_t>(i), values[i]);
  return a;
}

std::string Join(Activation& act, Object* o, const std::string& sep) {
  std::string out;
  int32_t n = LengthOf(act, o);
  for (int32_t i = 0; i < n; ++i) {
    act.rt().ChargeWork(1);
    if (i) out += sep;
    Runtime::LimitStringSize(out.size());
    Value v = act.Get(o, std::to_string(i));
    if (!v.IsNullish()) out += act.ToString(v);
    else if (v.IsNull()) out += "null";
    else if (act.SwfVersion() >= 7) out += "undefined";
  }
  return out;
}

enum SortFlags { kCaseInsensitive = 1, kDescending = 2, kUniqueSort = 4, kReturnIndexedArray = 8, kNumeric = 16 };

int CompareValues(Activation& act, const Value& a, const Value& b, int flags) {
  // A numeric sort compares numbers as numbers (NaN after every other number)
  // and anything else as text.
  if ((flags & kNumeric) && a.IsNumber() && b.IsNumber()) {
    double x = a.AsNumber(), y = b.AsNumber();
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) - std::isnan(y);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  std::string x = a.IsUndefined() ? std::string("undefined") : act.ToString(a);
  std::string y = b.IsUndefined() ? std::string("undefined") : act.ToString(b);
  if (flags & kCaseInsensitive) {
    x = CaseFold(x);
    y = CaseFold(y);
  }
  return x < y ? -1 : x > y ? 1 : 0;
}

// What sortOn compares an element by: an object's own stored field (not an
// inherited one, nor a getter's answer); an element that is no object is
// compared as itself.
Value SortKey(Activation& act, const Value& element, const std::string& field) {
  Object* o = element.AsObject();
  if (!o) return element;
  if (const Property* p = o->Props().Find(field, act.CaseSensitive())) return p->IsVirtual() ? Value() : p->value;
  Value special;
  if (!o->IsDisplayObject() && o->GetLocal(act, field, special, o)) return special;
  return Value();
}

// The player's quicksort: the leftmost element is the pivot, compared first
// against elements from the left, then from the right; the lower part is
// sorted before the higher one. Ranges wait on a list rather than the stack.
template <typename Compare>
void QuickSort(std::vector<size_t>& v, Compare& cmp) {
  if (v.size() < 2) return;
  std::vector<std::pair<size_t, size_t>> ranges{{0, v.size() - 1}};  // inclusive
  while (!ranges.empty()) {
    auto [low, high] = ranges.back();
    ranges.pop_back();
    if (low >= high) continue;
    size_t pivot = v[low];
    size_t left = low + 1, right = high;
    for (;;) {
      while (left < right && cmp(pivot, v[left]) > 0) ++left;
      while (right > low && cmp(pivot, v[right]) <= 0) --right;
      if (left >= right) break;
      std::swap(v[left], v[right]);
    }
    std::swap(v[low], v[right]);
    ranges.push_back({right + 1, high});                // higher part, after
    if (right > 0) ranges.push_back({low, right - 1});  // lower part, first
  }
}

Value SortImpl(Activation& act, Object* self, std::vector<Value> values, Value compareFn, int flags,
               const std::vector<std::string>* fields, const std::vector<int>* fieldFlags) {
  std::vector<size_t> order(values.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto cmp = [&](size_t ia, size_t ib) -> int {
    act.rt().ChargeWork(1);
    const Value& a = values[ia];
    const Value& b = values[ib];
    int r;
    if (fields) {
      r = 0;
      for (size_t f = 0; f < fields->size() && r == 0; ++f) {
        int ff = fieldFlags && f < fieldFlags->size() ? (*fieldFlags)[f] : flags;
        r = CompareValues(act, SortKey(act, a, (*fields)[f]), SortKey(act, b, (*fields)[f]), ff);
        if (ff & kDescending) r = -r;
      }
      return r;
    }
    if (compareFn.IsObject()) {
      Value pair[2] = {a, b};
      double n = act.ToNumber(act.Call(compareFn, nullptr, pair));
      r = n < 0 ? -1 : n > 0 ? 1 : 0;
    } else {
      r = CompareValues(act, a, b, flags);
    }
    return r;
  };
  // A numeric sort of numbers alone compares the numbers themselves, read
  // from one packed array (the same comparisons, far fewer cache misses).
  bool numbersOnly = !fields && !compareFn.IsObject() && (flags & kNumeric);
  for (size_t i = 0; numbersOnly && i < values.size(); ++i) numbersOnly = values[i].IsNumber();
  if (numbersOnly) {
    std::vector<double> keys(values.size());
    for (size_t i = 0; i < values.size(); ++i) keys[i] = values[i].AsNumber();
    auto numeric = [&](size_t ia, size_t ib) -> int {
      act.rt().ChargeWork(1);
      double x = keys[ia], y = keys[ib];
      if (std::isnan(x) || std::isnan(y)) return std::isnan(x) - std::isnan(y);
      return x < y ? -1 : x > y ? 1 : 0;
    };
    QuickSort(order, numeric);
  } else {
    QuickSort(order, cmp);
  }
  // sort() reverses the ascending order; sortOn's fields carry their own direction.
  if (!fields && (flags & kDescending)) std::reverse(order.begin(), order.end());
  if (flags & kUniqueSort) {
    for (size_t i = 0; i + 1 < order.size(); ++i) {
      int r = fields ? cmp(order[i], order[i + 1]) : CompareValues(act, values[order[i]], values[order[i + 1]], flags);
      if (r == 0) return Value(0.0);
    }
  }
  if (flags & kReturnIndexedArray) {
    std::vector<Value> idx;
    for (size_t i : order) idx.push_back(Value(static_cast<double>(i)));
    return Value(static_cast<Object*>(NewArrayOf(act, idx)));
  }
  std::vector<Value> sorted;
  for (size_t i : order) sorted.push_back(values[i]);
  Store(act, self, sorted);
  return Value(self);
}

}  // namespace

void InstallArray(Runtime& rt) {
  Object* proto = rt.Make<ArrayObject>(rt.objectProto);
  rt.arrayProto = proto;
  // A lone number is the length, as a 32-bit integer (a negative one too);
  // other arguments are the elements.
  auto fill = [](Activation& act, ArrayObject* a, Args args) {
    if (args.size() == 1 && args[0].IsNumber()) {
      a->SetLength(act, act.ToInt32(args[0]));
    } else {
      for (size_t i = 0; i < args.size(); ++i) a->Put(act, static_cast<int32_t>(i), args[i]);
    }
    return Value(static_cast<Object*>(a));
  };
  auto construct = [fill](Activation& act, Object*, Args args) -> Value {
    return fill(act, act.rt().NewArray(), args);
  };
  rt.arrayCtor = MakeClass(rt, "Array", proto, construct, construct);
  // Through super() the subclass instance becomes an array in place and is
  // filled; an object of another kind (a clip, a sound) gets the elements and
  // length as plain properties, which the Array methods work on as on any
  // object.
  rt.arrayCtor->superInit = [fill](Activation& act, Object* self, Args args) -> Value {
    if (self->IsArray()) return fill(act, static_cast<ArrayObject*>(self), args);
    if (ArrayObject* made = BecomeKind<ArrayObject>(self)) {
      made->AdoptElements();
      return fill(act, made, args);
    }
    ArrayObject* a = act.rt().NewArray();
    fill(act, a, args);
    for (int32_t i = 0; i < a->Length(); ++i) act.Set(self, std::to_string(i), a->At(act, i));
    act.Set(self, "length", Value(static_cast<double>(a->Length())));
    return Value(self);
  };
  Object* ctor = rt.arrayCtor;
  ctor->DefineValue("CASEINSENSITIVE", Value(1.0), kDontEnum | kDontDelete | kReadOnly);
  ctor->DefineValue("DESCENDING", Value(2.0), kDontEnum | kDontDelete | kReadOnly);
  ctor->DefineValue("UNIQUESORT", Value(4.0), kDontEnum | kDontDelete | kReadOnly);
  ctor->DefineValue("RETURNINDEXEDARRAY", Value(8.0), kDontEnum | kDontDelete | kReadOnly);
  ctor->DefineValue("NUMERIC", Value(16.0), kDontEnum | kDontDelete | kReadOnly);

  rt.Method(proto, "push", [](Activation& act, Object* self, Args args) -> Value {
    if (!self) return Value();
    int32_t n = LengthOf(act, self);
    for (const auto& v : args) {
      act.rt().ChargeWork(1);
      act.Set(self, std::to_string(n++), v);
    }
    if (!dynamic_cast<ArrayObject*>(self)) act.Set(self, "length", Value(static_cast<double>(n)));
    return Value(static_cast<double>(n));
  });
  rt.Method(proto, "pop", [](Activation& act, Object* self, Args) -> Value {
    if (!self) return Value();
    int32_t n = LengthOf(act, self);
    if (n == 0) return Value();
    // An array's last element is taken as stored, even where addProperty
    // put a getter over it.
    Value v;
    const Property* own = dynamic_cast<ArrayObject*>(self) ? self->Props().FindIndex(n - 1) : nullptr;
    if (own && own->IsVirtual()) v = own->value;
    else v = act.Get(self, std::to_string(n - 1));
    self->Delete(act, std::to_string(n - 1));
    if (auto* a = dynamic_cast<ArrayObject*>(self)) {
      a->SetLength(act, n - 1);
    } else {
      act.Set(self, "length", Value(static_cast<double>(n - 1)));
    }
    return v;
  });
  rt.Method(proto, "shift", [](Activation& act, Object* self, Args) -> Value {
    if (!self) return Value();
    int32_t n = LengthOf(act, self);
    if (n <= 0) return Value();
    // Each element moves down by deleting its slot and storing the next one
    // (so protected elements stay where they are), then the last goes.
    Value first = act.Get(self, "0");
    for (int32_t i = 0; i + 1 < n; ++i) {
      act.rt().ChargeWork(1);
      std::string key = std::to_string(i);
      self->Delete(act, key);
      Value next = act.Get(self, std::to_string(i + 1));
      Property* p = self->Props().Find(key, true);
      if (p && (p->flags & kReadOnly)) continue;
      if (p) {
        p->value = next;
      } else {
        Property np;
        np.value = next;
        self->Props().Insert(key, np);
      }
    }
    self->Delete(act, std::to_string(n - 1));
    if (auto* a = dynamic_cast<ArrayObject*>(self)) {
      a->SetLength(act, n - 1);
    } else {
      act.Set(self, "length", Value(static_cast<double>(n - 1)));
    }
    return first;
  });
  rt.Method(proto, "unshift", [](Activation& act, Object* self, Args args) -> Value {
    if (!self) return Value();
    auto v = Elements(act, self);
    v.insert(v.begin(), args.begin(), args.end());
    Store(act, self, v);
    return Value(static_cast<double>(v.size()));
  });
  rt.Method(proto, "reverse", [](Activation& act, Object* self, Args) -> Value {
    if (!self) return Value();
    // Elements swap in pairs from both ends inward: each pair is removed and
    // set anew (low, then high), so the swapped elements enumerate after the
    // ones left alone, holes become undefined elements, and an element that
    // cannot be removed or written keeps its place or value.
    int32_t n = LengthOf(act, self);
    auto store = [&](const std::string& name, const Value& v) {
      const Property* p = self->Props().Find(name, true);
      if (!p || !(p->flags & kReadOnly)) act.Set(self, name, v);
    };
    for (int32_t lo = 0, hi = n - 1; lo < hi; ++lo, --hi) {
      act.rt().ChargeWork(4);
      std::string loName = std::to_string(lo), hiName = std::to_string(hi);
      Value loValue = act.Get(self, loName), hiValue = act.Get(self, hiName);
      self->Delete(act, loName);
      self->Delete(act, hiName);
      store(loName, hiValue);
      store(hiName, loValue);
    }
    return Value(self);
  });
  rt.Method(proto, "join", [](Activation& act, Object* self, Args args) -> Value {
    if (!self) return Value();
    std::string sep = args.empty() || args[0].IsUndefined() ? "," : act.ToString(args[0]);
    return Value(Join(act, self, sep));
  });
  rt.Method(proto, "toString", [](Activation& act, Object* self, Args) -> Value {
    if (!self) return Value();
    return Value(Join(act, self, ","));
  });
  rt.Method(proto, "concat", [](Activation& act, Object* self, Args args) -> Value {
    std::vector<Value> v = Elements(act, self);
    for (const auto& a : args) {
      if (auto* arr = dynamic_cast<ArrayObject*>(a.AsObject())) {
        auto more = Elements(act, arr);
        v.insert(v.end(), more.begin(), more.end());
      } else {
        v.push_back(a);
      }
    }
    return Value(static_cast<Object*>(NewArrayOf(act, v)));
  });
  rt.Method(proto, "slice", [](Activation& act, Object* self, Args args) -> Value {
    auto v = Elements(act, self);
    int32_t n = static_cast<int32_t>(v.size());
    auto clampIndex = [&](const Value& x, int32_t def) {
      if (x.IsUndefined()) return def;
      double d = act.ToNumber(x);
      if (std::isnan(d)) d = 0;
      int32_t i = static_cast<int32_t>(std::max(-1e9, std::min(d, 1e9)));
      if (i < 0) i = std::max(0, n + i);
      return std::min(i, n);
    };
    int32_t s = clampIndex(Arg(args, 0), 0), e = clampIndex(Arg(args, 1), n);
    std::vector<Value> out;
    for (int32_t i = s; i < e; ++i) out.push_back(v[i]);
    return Value(static_cast<Object*>(NewArrayOf(act, out)));
  });
  rt.Method(proto, "splice", [](Activation& act, Object* self, Args args) -> Value {
    if (!self || args.empty()) return Value();
    auto v = Elements(act, self);
    int32_t n = static_cast<int32_t>(v.size());
    double sd = act.ToNumber(args[0]);
    int32_t s = std::isnan(sd) ? 0 : static_cast<int32_t>(std::max(-1e9, std::min(sd, 1e9)));
    if (s < 0) s = std::max(0, n + s);
    s = std::min(s, n);
    int32_t count = n - s;
    if (args.size() > 1) {
      double cd = act.ToNumber(args[1]);
      count = std::isnan(cd) ? 0 : static_cast<int32_t>(std::max(0.0, std::min(cd, static_cast<double>(n - s))));
    }
    std::vector<Value> removed(v.begin() + s, v.begin() + s + count);
    v.erase(v.begin() + s, v.begin() + s + count);
    if (args.size() > 2) v.insert(v.begin() + s, args.begin() + 2, args.end());
    Store(act, self, v);
    return Value(static_cast<Object*>(NewArrayOf(act, removed)));
  });
  rt.Method(proto, "sort", [](Activation& act, Object* self, Args args) -> Value {
    if (!self) return Value();
    // sort(), sort(flags), sort(compare) or sort(compare, flags); a first
    // argument that is neither a number nor an object sorts nothing. A second
    // argument given is the flags, whatever the first was.
    Value fn;
    int flags = 0;
    if (!args.empty()) {
      if (args[0].IsObject()) fn = args[0];
      else if (args[0].IsNumber()) flags = act.ToInt32(args[0]);
      else return Value();
    }
    if (args.size() > 1 && !args[1].IsUndefined()) flags = act.ToInt32(args[1]);
    return SortImpl(act, self, Elements(act, self), fn, flags, nullptr, nullptr);
  });
  rt.Method(proto, "sortOn", [](Activation& act, Object* self, Args args) -> Value {
    if (!self || args.empty()) return Value();
    std::vector<std::string> fields;
    std::vector<int> fieldFlags;
    if (auto* arr = dynamic_cast<ArrayObject*>(args[0].AsObject())) {
      for (int32_t i = 0; i < arr->Length(); ++i) {
        act.rt().ChargeWork(1);
        fields.push_back(act.ToString(arr->At(act, i)));
      }
    } else {
      fields.push_back(act.ToString(args[0]));
    }
    int flags = 0;
    if (auto* fa = dynamic_cast<ArrayObject*>(Arg(args, 1).AsObject())) {
      for (int32_t i = 0; i < fa->Length(); ++i) {
        act.rt().ChargeWork(1);
        fieldFlags.push_back(act.ToInt32(fa->At(act, i)));
      }
      if (fieldFlags.size() != fields.size()) fieldFlags.clear();
    } else if (args.size() > 1) {
      flags = act.ToInt32(args[1]);
    }
    // With flags by field, the first field's say whether the sort is unique
    // and whether it answers the order instead of sorting.
    if (!fieldFlags.empty()) flags = fieldFlags[0] & (kUniqueSort | kReturnIndexedArray);
    return SortImpl(act, self, Elements(act, self), Value(), flags, &fields, fieldFlags.empty() ? nullptr : &fieldFlags);
  });
}

}  // namespace quorvane::movie::avm1::builtins
