#pragma once
// The flash.filters package of SWF 8 movies. Every filter object keeps a plain
// swf::Filter as its native state behind accessors; a clip's filters property
// copies that record when a script assigns the filter and makes a new object
// from it when a script reads the list. One class a file:
// BitmapFilterClass.cpp holds the base class and the helpers below.

#include <functional>
#include <initializer_list>
#include <vector>

#include "movie/avm1/builtins/Builtins.h"
#include "movie/swf/Filter.h"

namespace quorvane::movie::avm1::builtins {

class FilterData : public NativeData {
 public:
  swf::Filter filter;
};

// The filter an object carries; nullptr for any other object.
const swf::Filter* FilterOf(const Object* o);
swf::Filter* FilterOf(Object* o);
// A new filter object of the class for f's kind; nullptr for kinds without a class.
Object* NewFilterObject(Activation& act, const swf::Filter& f);

// For the filter classes: _global.flash.filters, the BitmapFilter prototype,
// and a class whose constructor starts from the defaults and lets init take the
// arguments. A filter object is made once: constructing an existing one again
// converts the arguments but changes nothing. clone() copies the state.
Object* FiltersPackage(Runtime& rt);
using FilterInit = std::function<void(Activation&, swf::Filter&, Args)>;
Object* MakeFilterClass(Runtime& rt, const char* name, const swf::Filter& defaults, FilterInit init);

// Accessors of the common fields, with the ranges scripts are held to.
double FilterBlur(Activation& act, const Value& v);      // 0..255
double FilterStrength(Activation& act, const Value& v);  // 0..255
double FilterAlpha(Activation& act, const Value& v);     // 0..1 in steps of 1/255, rounded down
double FilterAngle(Activation& act, const Value& v);     // degrees, -360..360 exclusive
int FilterQuality(Activation& act, const Value& v);      // 0..15
uint32_t FilterColor(Activation& act, const Value& v);   // 0xRRGGBB
double FilterNumber(Activation& act, const Value& v);    // any finite number, NaN as 0
// The elements of an array-like value (an object or string with a length, at
// most limit of them); false for other values. Element numbers read null and
// undefined as NaN.
bool FilterElements(Activation& act, const Value& v, std::vector<Value>& out, size_t limit);
double FilterElementNumber(Activation& act, const Value& v);
// The type of bevels and gradient filters: "inner", "outer", and anything else is "full".
void FilterSetType(Activation& act, swf::Filter& f, const Value& v);
Value FilterTypeName(const swf::Filter& f);
// Makes the named properties of a prototype enumerable, for..in listing them
// last to first as the player does (clone included).
void FilterEnumerationOrder(Object* proto, std::initializer_list<const char*> names);
void FilterAccessor(Runtime& rt, Object* proto, const char* name, std::function<Value(const swf::Filter&)> get,
                    std::function<void(Activation&, swf::Filter&, const Value&)> set);
// The accessors shared by several classes: blurX, blurY and quality always;
// strength and knockout, color and alpha, distance and angle (degrees) as asked.
struct FilterFields {
  bool strength = false, color = false, offset = false;
};
void FilterCommonAccessors(Runtime& rt, Object* proto, FilterFields fields);

}  // namespace quorvane::movie::avm1::builtins
