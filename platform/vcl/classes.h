// Component ownership, names, events and the stored-description hooks.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <variant>
#include <vector>

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// The class name of a type as stored descriptions spell it: "TButton", "TForm1", ...
std::string ClassNameOf(const std::type_info& type);

// Base of every exception the program raises and shows.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};
class EComponentError : public Exception {
  using Exception::Exception;
};
// Raised by the stored-description reader; the message names the line.
class EReadError : public Exception {
  using Exception::Exception;
};
class EOleError : public Exception {
  using Exception::Exception;
};

// One property value of a stored form description.
struct TStoredValue {
  enum class Kind { Integer, String, Identifier, StringList, Binary, Set };
  Kind kind = Kind::Integer;
  std::int64_t integer = 0;
  std::string text;                 // String (8-bit ANSI) or Identifier (True, clBtnFace, ...)
  std::vector<std::string> items;   // StringList or Set members
  std::vector<std::uint8_t> bytes;  // Binary
  int line = 0;                     // where it stands in the description
};

// A published method: `handler` holds a std::function of the event's exact type
// (TNotifyEvent for clicks and activation; controls define their own).
struct TPublishedMethod {
  std::string name;
  std::any handler;
};

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;  // destroys owned components, last created first
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  void SetName(const std::string& name);
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(index); }
  TComponent* FindComponent(const std::string& name) const;

  // Stored-description hooks. Both throw EReadError (without line; the reader adds it) for an
  // unknown property or event, or a value of the wrong kind.
  virtual void SetStoredProperty(const std::string& name, const TStoredValue& value);
  virtual void BindEvent(const std::string& event, const TPublishedMethod& method);
  // Called once all stored properties of the whole form are set.
  virtual void Loaded() {}

 protected:
  // Destroys the owned components now, last created first. Forms call it from their destructor
  // so that their controls go while the form is still whole.
  void DestroyComponents();

 private:
  TComponent* owner_;
  std::string name_;
  std::vector<TComponent*> components_;
};

// Helper for BindEvent overrides: the method's handler as type F, or EReadError naming it.
template <class F>
F MethodAs(const TPublishedMethod& method, const std::string& event) {
  if (const F* f = std::any_cast<F>(&method.handler)) return *f;
  throw EReadError("method " + method.name + " does not fit event " + event);
}
