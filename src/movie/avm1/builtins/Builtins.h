#pragma once
// Shared helpers of the built-in classes; each class installs itself from its own file.

#include <functional>
#include <optional>
#include <span>

#include "movie/avm1/Activation.h"
#include "movie/avm1/Runtime.h"
#include "movie/display/BitmapPixels.h"
#include "movie/display/CharFormat.h"
#include "movie/display/Stage.h"
#include <cmath>

namespace quorvane::movie::avm1::builtins {

using Args = std::span<const Value>;
inline Value Arg(Args a, size_t i) { return i < a.size() ? a[i] : Value(); }

void InstallObject(Runtime& rt);
void InstallFunction(Runtime& rt);
void InstallArray(Runtime& rt);
void InstallString(Runtime& rt);
void InstallNumberBoolean(Runtime& rt);
void InstallMath(Runtime& rt);
void InstallDate(Runtime& rt);
void InstallError(Runtime& rt);
void InstallMovieClip(Runtime& rt);
// moveTo, lineTo, beginFill and the other drawing methods of MovieClip.prototype.
void InstallDrawingMethods(Runtime& rt, Object* proto);
void InstallTextFormat(Runtime& rt);
void InstallTextField(Runtime& rt);
void InstallSystemObjects(Runtime& rt);  // Key (KeyClass.h), Mouse, Stage, System, Selection
void InstallGlobalFunctions(Runtime& rt);
void InstallContextMenu(Runtime& rt);
void InstallColor(Runtime& rt);
// flash.filters (see Filters.h): BitmapFilter, then one class a file.
void InstallFilters(Runtime& rt);
void InstallBitmapFilter(Runtime& rt);
void InstallBlurFilter(Runtime& rt);
void InstallDropShadowFilter(Runtime& rt);
void InstallGlowFilter(Runtime& rt);
void InstallBevelFilter(Runtime& rt);
void InstallColorMatrixFilter(Runtime& rt);
void InstallGradientGlowFilter(Runtime& rt);    // and GradientBevelFilter, in one file
void InstallGradientBevelFilter(Runtime& rt);
void InstallConvolutionFilter(Runtime& rt);
void InstallDisplacementMapFilter(Runtime& rt);
void InstallXmlNode(Runtime& rt);
void InstallXml(Runtime& rt);
void InstallLoadVars(Runtime& rt);
void InstallSound(Runtime& rt);
// Runs what the Sound objects have waiting (Runtime::activeSounds): loads
// started by loadSound finish (onID3, onLoad), voices that ended by themselves
// tell onSoundComplete, and position follows the voice. True when a load
// remains that a handler started meanwhile.
bool RunSoundEvents(Activation& act);
void InstallMovieClipLoader(Runtime& rt);
void InstallNetConnection(Runtime& rt);
// NetStream (progressive FLV and MP4 play) and the Video objects that show it.
void InstallNetStream(Runtime& rt);
void InstallVideo(Runtime& rt);
// Runs the playing NetStreams up to the movie time nowMs: pictures, sound,
// status and data events. waitForPictures: the frame clock drives play, so
// the pictures due are waited for (test runs stay exact).
void UpdateNetStreams(Runtime& rt, double nowMs, bool waitForPictures);
// The picture a NetStream object keeps up to date (Video.attachVideo); null
// for other objects.
std::shared_ptr<display::BitmapPixels> StreamPicture(Object* stream);
// Sends a NetConnection's waiting remoting calls as one request through
// fetch (nullopt: the request failed) and hands the answer to the responders.
using NetFetch = std::function<std::optional<std::vector<uint8_t>>(const FetchRequest&)>;
void SendNetConnectionCalls(Activation& act, Object* connection, const NetFetch& fetch);
// SharedObject (SharedObjectClass.cpp); FlushSharedObject writes one's file
// (false when it could not).
void InstallSharedObject(Runtime& rt);
// The host and path of a movie's address; a file's host is "localhost".
std::pair<std::string, std::string> SplitMovieUrl(std::string_view url);
// XMLSocket (XmlSocketClass.cpp); PollXmlSocket moves one open socket on and
// runs the handlers of what happened (the player calls it each frame).
void InstallXmlSocket(Runtime& rt);
void PollXmlSocket(Activation& act, Object* socket);
// LocalConnection (LocalConnectionClass.cpp); RunLocalConnections sends the
// frame's messages and delivers those that arrived (the player calls it each frame).
void InstallLocalConnection(Runtime& rt);
void RunLocalConnections(Activation& act);
bool FlushSharedObject(Activation& act, Object* sharedObject);
// FileReference and FileReferenceList (FileReferenceClass.cpp); RunFileReferences
// shows the dialogs asked for and moves their transfers on, running the
// listeners' handlers (the player calls it each frame).
void InstallFileReference(Runtime& rt);
void RunFileReferences(Activation& act);
void InstallDevices(Runtime& rt);  // Camera, Microphone, Accessibility
void InstallExternalInterface(Runtime& rt);
void InstallTextSnapshot(Runtime& rt);  // and MovieClip.getTextSnapshot
// flash.geom (see Geom.h), one class a file.
void InstallPoint(Runtime& rt);
void InstallRectangle(Runtime& rt);
void InstallMatrix(Runtime& rt);
void InstallColorTransform(Runtime& rt);
void InstallTransform(Runtime& rt);

// AsBroadcaster (AsBroadcasterClass.cpp); before the objects that broadcast.
void InstallAsBroadcaster(Runtime& rt);
// Makes target a broadcaster: an empty "_listeners" array and the shared
// broadcastMessage, addListener and removeListener.
void InitializeBroadcaster(Runtime& rt, Object* target);
// Calls the method name on every listener of broadcaster with args; whether
// it had any listener.
bool BroadcastMessage(Activation& act, Object* broadcaster, std::string_view name, Args args);

// Starts loading url's text for a loader (XML, LoadVars): resets its loaded
// state now; its onData runs with the text (or no argument) once loaded.
void StartLoad(Activation& act, Object* loader, const std::string& url);

// URL encoding as escape()/unescape() do it: every byte of the UTF-8 text but
// letters and digits becomes %XX; unescape turns "+" into a space and drops
// malformed escapes.
std::string UrlEscape(std::string_view text);
std::string UrlUnescape(std::string_view text);
// Form encoding of a name or value sent with a request: UrlEscape with "+"
// for a space.
std::string FormEscape(std::string_view text);

// The native function tables behind ASnative(category, index).
Value MathNative(Activation& act, uint16_t index, Args args);             // category 200
Value GlobalNative(Activation& act, uint16_t index, Args args);           // category 100
// A function object calling ASnative(category, index); nullptr for an unknown category.
FunctionObject* MakeAsNative(Runtime& rt, uint32_t category, uint32_t index);
void InstallAsNative(Runtime& rt);

// The format a TextFormat object carries (nullptr for other objects), and a new one.
display::CharFormat* AsTextFormat(Object* o);
Object* NewTextFormat(Runtime& rt, const display::CharFormat& format);

// Makes a class: constructor function with a prototype, stored on _global.
FunctionObject* MakeClass(Runtime& rt, const std::string& name, Object* proto, NativeFunction ctor,
                          NativeFunction construct = nullptr);
// super() reaching the built-in constructor ctor sets this up as its call
// does and answers this, as the player's built-in constructors do (those
// the player writes in script answer nothing).
void AnswerThisThroughSuper(FunctionObject* ctor);

}  // namespace quorvane::movie::avm1::builtins
