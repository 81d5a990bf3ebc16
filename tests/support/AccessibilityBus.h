#pragma once

#include <functional>
#include <memory>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

class QObject;

namespace velmora::test {

// A D-Bus session bus of one test's own that is also its accessibility bus,
// and the calls a screen reader makes there (AT-SPI): the way to work a
// program's windows from outside that every display protocol allows. The
// bus daemon runs from a configuration of its own, which activates nothing;
// this process answers org.a11y.Bus, so a Qt program started with
// addClientEnvironment() puts its accessible objects on this bus. The
// destructor ends the daemon.
class AccessibilityBus {
 public:
  // One accessible object: the connection that serves it and its path.
  struct Object {
    QString service;
    QString path;
    bool valid() const { return !service.isEmpty(); }
  };

  AccessibilityBus() = default;
  ~AccessibilityBus();
  AccessibilityBus(const AccessibilityBus&) = delete;
  AccessibilityBus& operator=(const AccessibilityBus&) = delete;

  // Starts the daemon and answers org.a11y.Bus; false, with the reason, when it cannot.
  bool start(QString& why);
  // The session bus, and Qt's accessibility switched on, for a program started after.
  void addClientEnvironment(QProcessEnvironment& env) const;

  // The accessible root of the program with this process id, once it has
  // put one on the bus (an invalid object before).
  Object application(qint64 pid);
  // The first object under `from`, depth first, of this role ("push button",
  // "text", "label", ...) whose name `accepts`; invalid when none is.
  Object find(const Object& from, const QString& role,
              const std::function<bool(const QString&)>& accepts);
  QList<Object> children(const Object& object);
  QString name(const Object& object);
  QString roleName(const Object& object);
  // Does the object's action named `action` ("Press"); false, with the reason, when it cannot.
  bool doAction(const Object& object, const QString& action, QString& why);
  // Replaces the text of an editable text; false, with the reason, when it cannot.
  bool setText(const Object& object, const QString& text, QString& why);

 private:
  QDBusMessage call(const Object& object, const char* interface, const char* method,
                    const QVariantList& args = {});

  QTemporaryDir m_dir;
  QProcess m_daemon;
  QString m_address;
  QString m_connectionName;
  std::unique_ptr<QObject> m_busAnswer;
  bool m_unanswered = false;  // a call since the last search began found no answer
};

}  // namespace velmora::test
