// Date (local time through the host's time zone) and Error.

#include <limits>

#include "movie/avm1/builtins/Builtins.h"

namespace quorvane::movie::avm1::builtins {

namespace {

constexpr double kMsPerDay = 86400000.0;

// Uses floor, so times before 1970 fall on earlier days: -1 ms is day -1.
double Day(double t) { return std::floor(t / kMsPerDay); }
double DaysFromCivil(double y, double m, double d) {  // m 0-based
  // A month outside 0..11 is carried into the year: month 13 of 2000 becomes month 1 of 2001, and
  // month -1 becomes month 11 of the year before.
  y += std::floor(m / 12);
  m = std::fmod(m, 12);
  if (m < 0) m += 12;
  double yy = m < 2 ? y - 1 : y;
  double era = std::floor(yy / 400);
  double yoe = yy - era * 400;
  double mp = std::fmod(m + 9, 12);
  double doy = std::floor((153 * mp + 2) / 5) + d - 1;
  double doe = yoe * 365 + std::floor(yoe / 4) - std::floor(yoe / 100) + doy;
  return era * 146097 + doe - 719468;
}
struct Civil {
  double year, month, day, hours, minutes, seconds, ms, weekday;
};
// Splits a time into calendar fields with the month 0-based. For t = 0 this gives 1970, month 0,
// day 1, 00:00:00.000, weekday 4 (Thursday). For t = -1 it gives 23:59:59.999 on the day before, a
// Wednesday.
Civil ToCivil(double t) {
  double days = Day(t);
  double msInDay = t - days * kMsPerDay;
  double z = days + 719468;
  double era = std::floor(z / 146097);
  double doe = z - era * 146097;
  double yoe = std::floor((doe - std::floor(doe / 1460) + std::floor(doe / 36524) - std::floor(doe / 146096)) / 365);
  double y = yoe + era * 400;
  double doy = doe - (365 * yoe + std::floor(yoe / 4) - std::floor(yoe / 100));
  double mp = std::floor((5 * doy + 2) / 153);
  double d = doy - std::floor((153 * mp + 2) / 5) + 1;
  double m = mp < 10 ? mp + 2 : mp - 10;
  if (m < 2) y += 1;
  Civil c;
  c.year = y;
  c.month = m;
  c.day = d;
  c.hours = std::floor(msInDay / 3600000);
  c.minutes = std::floor(std::fmod(msInDay, 3600000) / 60000);
  c.seconds = std::floor(std::fmod(msInDay, 60000) / 1000);
  c.ms = std::fmod(msInDay, 1000);
  c.weekday = std::fmod(days + 4, 7);
  if (c.weekday < 0) c.weekday += 7;
  return c;
}
// Hours, minutes, seconds and milliseconds are added linearly, so out-of-range values roll over,
// for example 25 hours adds a day.
double MakeTime(const Civil& c) {
  return DaysFromCivil(c.year, c.month, c.day) * kMsPerDay + c.hours * 3600000 + c.minutes * 60000 +
         c.seconds * 1000 + c.ms;
}
// A time as a date keeps it: whole milliseconds within 100 million days of
// 1970; anything else (infinite, NaN, farther away) is an invalid date.
double TimeClip(double t) {
  if (!std::isfinite(t) || std::fabs(t) > 8.64e15) return std::numeric_limits<double>::quiet_NaN();
  // Adding 0.0 turns the -0 that trunc gives for small negative times into +0.
  return std::trunc(t) + 0.0;
}
// The host's offset of local time from UTC in milliseconds, taken at the given UTC time; local
// time = UTC + offset.
double LocalOffset(Activation& act, double utc) { return act.rt().host.LocalOffsetMs(utc); }
// Any object that is not a Date reads as NaN, so the getters answer NaN for it.
double TimeOf(Object* self) {
  if (!self || self->native != Object::Native::Date) return std::numeric_limits<double>::quiet_NaN();
  return self->primitive.AsNumber();
}

// Indexed by weekday (0 is Sunday) and by 0-based month.
const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

void InstallDate(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  rt.dateProto = proto;
  // Sets o's time from the arguments (none: now; one: milliseconds; more: the
  // local year, month, day...).
  auto setUp = [](Activation& act, Object* o, Args args) -> Value {
    // Shared by construct and super(), so an object set up either way becomes a Date.
    o->native = Object::Native::Date;
    double t;
    if (args.empty()) {
      // The current time is floored to whole milliseconds.
      t = std::floor(act.rt().host.NowMs());
    } else if (args.size() == 1) {
      // A single argument is taken as milliseconds through ToNumber.
      t = act.ToNumber(args[0]);
    } else {
      Civil c{};
      // Missing fields default to day 1, with every other field 0.
      double vals[7] = {0, 0, 1, 0, 0, 0, 0};
      for (size_t i = 0; i < 7 && i < args.size(); ++i) vals[i] = act.ToNumber(args[i]);
      // Years 0..99 mean 1900..1999 (99 becomes 1999), and 100 stays 100.
      if (vals[0] >= 0 && vals[0] < 100) vals[0] += 1900;
      c.year = vals[0];
      c.month = vals[1];
      c.day = vals[2];
      c.hours = vals[3];
      c.minutes = vals[4];
      c.seconds = vals[5];
      c.ms = vals[6];
      double local = MakeTime(c);
      // The offset is looked up with the local value itself taken as a UTC time.
      t = local - LocalOffset(act, local);
    }
    // TimeClip stores an out-of-range or non-finite time as NaN, an invalid date.
    o->primitive = Value(TimeClip(t));
    return Value(o);
  };
  // Always makes a new object on dateProto and sets that up.
  auto construct = [setUp](Activation& act, Object*, Args args) -> Value {
    return setUp(act, act.rt().Make<Object>(act.rt().dateProto), args);
  };
  FunctionObject* ctor = MakeClass(
      rt, "Date", proto,
      [](Activation& act, Object*, Args) -> Value {
        // Called as a function: the current date as text.
        Object* d = act.Construct(act.Get(act.rt().global, "Date"), {}).AsObject();
        // Date is looked up on _global at call time, so a script that replaces it changes what is
        // constructed here.
        return Value(act.ToString(Value(d)));
      },
      construct);
  // A script subclass calling super() sets up its own object as a Date.
  ctor->superInit = setUp;
  // Follows the same argument rules as the constructor but applies no local offset. With no
  // arguments the year 0 becomes 1900.
  rt.Method(ctor, "UTC", [](Activation& act, Object*, Args args) -> Value {
    double vals[7] = {0, 0, 1, 0, 0, 0, 0};
    for (size_t i = 0; i < 7 && i < args.size(); ++i) vals[i] = act.ToNumber(args[i]);
    if (vals[0] >= 0 && vals[0] < 100) vals[0] += 1900;
    Civil c{vals[0], vals[1], vals[2], vals[3], vals[4], vals[5], vals[6], 0};
    return Value(TimeClip(MakeTime(c)));
  });
  // field indexes the values array in each getter: 0..6 are the calendar fields, 7 is the weekday
  // and 8 is the year minus 1900.
  struct Getter {
    const char* name;
    bool utc;
    int field;
  };
  Getter getters[] = {{"getFullYear", false, 0}, {"getMonth", false, 1},       {"getDate", false, 2},
                      {"getHours", false, 3},    {"getMinutes", false, 4},     {"getSeconds", false, 5},
                      {"getMilliseconds", false, 6}, {"getDay", false, 7},     {"getUTCFullYear", true, 0},
                      {"getUTCMonth", true, 1},  {"getUTCDate", true, 2},      {"getUTCHours", true, 3},
                      {"getUTCMinutes", true, 4}, {"getUTCSeconds", true, 5},  {"getUTCMilliseconds", true, 6},
                      {"getUTCDay", true, 7},    {"getYear", false, 8},        {"getUTCYear", true, 8}};
  for (const auto& g : getters) {
    bool utc = g.utc;
    int field = g.field;
    rt.Method(proto, g.name, [utc, field](Activation& act, Object* self, Args) -> Value {
      double t = TimeOf(self);
      if (std::isnan(t)) return Value(t);
      // Local getters shift the time by the host offset before splitting it.
      if (!utc) t += LocalOffset(act, t);
      Civil c = ToCivil(t);
      // getYear answers the year minus 1900, so 2005 gives 105.
      double v[] = {c.year, c.month, c.day, c.hours, c.minutes, c.seconds, c.ms, c.weekday, c.year - 1900};
      return Value(v[field]);
    });
  }
  rt.Method(proto, "getTime", [](Activation&, Object* self, Args) -> Value { return Value(TimeOf(self)); });
  rt.Method(proto, "valueOf", [](Activation&, Object* self, Args) -> Value { return Value(TimeOf(self)); });
  // Answers minutes with the sign reversed: an offset of +3600000 gives -60. An invalid date uses
  // the offset at time 0.
  rt.Method(proto, "getTimezoneOffset", [](Activation& act, Object* self, Args) -> Value {
    double t = TimeOf(self);
    return Value(-LocalOffset(act, std::isnan(t) ? 0 : t) / 60000.0);
  });
  rt.Method(proto, "setTime", [](Activation& act, Object* self, Args args) -> Value {
    if (!self || self->native != Object::Native::Date) return Value();
    // Answers the stored, clipped time. For an object that is not a Date it changes nothing and
    // answers undefined.
    self->primitive = Value(TimeClip(act.ToNumber(Arg(args, 0))));
    return self->primitive;
  });
  struct Setter {
    const char* name;
    bool utc;
    int field;
  };
  // setYear writes field 0 as given, without the 1900 rule the constructor applies.
  Setter setters[] = {{"setFullYear", false, 0}, {"setMonth", false, 1},   {"setDate", false, 2},
                      {"setHours", false, 3},    {"setMinutes", false, 4}, {"setSeconds", false, 5},
                      {"setMilliseconds", false, 6}, {"setUTCFullYear", true, 0}, {"setUTCMonth", true, 1},
                      {"setUTCDate", true, 2},   {"setUTCHours", true, 3}, {"setUTCMinutes", true, 4},
                      {"setUTCSeconds", true, 5}, {"setUTCMilliseconds", true, 6}, {"setYear", false, 0}};
  for (const auto& s : setters) {
    bool utc = s.utc;
    int field = s.field;
    rt.Method(proto, s.name, [utc, field](Activation& act, Object* self, Args args) -> Value {
      if (!self || self->native != Object::Native::Date) return Value();
      double t = TimeOf(self);
      // An invalid date is treated as time 0, so a setter called on it gives a valid date again.
      if (std::isnan(t)) t = 0;
      double local = utc ? t : t + LocalOffset(act, t);
      Civil c = ToCivil(local);
      double* fields[] = {&c.year, &c.month, &c.day, &c.hours, &c.minutes, &c.seconds, &c.ms};
      // Arguments fill consecutive fields from the method's field onward, so setMonth(5, 20) sets
      // month 5 and day 20. Arguments past milliseconds are ignored.
      for (size_t i = 0; i < args.size() && field + i < 7; ++i) *fields[field + i] = act.ToNumber(args[i]);
      double nt = MakeTime(c);
      // Local setters turn the new local time back into UTC before clipping.
      if (!utc) nt -= LocalOffset(act, nt);
      nt = TimeClip(nt);
      self->primitive = Value(nt);
      return Value(nt);
    });
  }
  rt.Method(proto, "toString", [](Activation& act, Object* self, Args) -> Value {
    double t = TimeOf(self);
    if (!std::isfinite(t)) return Value("Invalid Date");
    double off = LocalOffset(act, t);
    Civil c = ToCivil(t + off);
    char buf[96];
    // The offset is truncated to whole minutes and printed as hours and minutes: -18000000 ms
    // gives -300, shown as GMT-0500. For t = 0 with zero offset the text is "Thu Jan 1 00:00:00
    // GMT+0000 1970".
    int offMin = static_cast<int>(off / 60000);
    char sign = offMin < 0 ? '-' : '+';
    int a = std::abs(offMin);
    std::snprintf(buf, sizeof buf, "%s %s %d %02d:%02d:%02d GMT%c%02d%02d %d", kDays[static_cast<int>(c.weekday)],
                  kMonths[static_cast<int>(c.month)], static_cast<int>(c.day), static_cast<int>(c.hours),
                  static_cast<int>(c.minutes), static_cast<int>(c.seconds), sign, a / 60, a % 60,
                  static_cast<int>(c.year));
    return Value(std::string(buf));
  });
}

void InstallError(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  rt.errorProto = proto;
  // Both defaults live on the prototype, so an Error without its own message reads "Error".
  proto->DefineValue("name", Value("Error"), kDontEnum);
  proto->DefineValue("message", Value("Error"), kDontEnum);
  MakeClass(rt, "Error", proto, [](Activation& act, Object* self, Args args) -> Value {
    // A missing or undefined first argument leaves message inherited from the prototype.
    if (self && !args.empty() && !args[0].IsUndefined()) act.Set(self, "message", args[0]);
    return Value(self);
  });
  rt.Method(proto, "toString", [](Activation& act, Object* self, Args) -> Value {
    // Answers only message; name is not included.
    if (!self) return Value("Error");
    return Value(act.ToString(act.Get(self, "message")));
  });
}

}  // namespace quorvane::movie::avm1::builtins
