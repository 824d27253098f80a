#include "sim/PortAttachment.h"

#include <QDir>
#include <QSettings>
#include <QString>

#include <stdexcept>
#include <utility>

namespace {
constexpr const char* kPortListFileName = "serialcomm.conf";
constexpr const char* kPortsSection = "Ports";
}  // namespace

PortAttachment::PortAttachment(std::string configDir, int port, std::string devicePath)
    : filePath(configDir + kPortListFileName),
      key(std::string(kPortsSection) + "/COM" + std::to_string(port)),
      devicePath(std::move(devicePath))
{
    if (!QDir().mkpath(QString::fromStdString(configDir)))
        throw std::runtime_error("cannot make the directory " + configDir);
    QSettings list(QString::fromStdString(filePath), QSettings::IniFormat);
    list.setValue(QString::fromStdString(key), QString::fromStdString(this->devicePath));
    list.sync();
    if (list.status() != QSettings::NoError) throw std::runtime_error("cannot write " + filePath);
}

PortAttachment::~PortAttachment()
{
    QSettings list(QString::fromStdString(filePath), QSettings::IniFormat);
    const QString name = QString::fromStdString(key);
    if (list.value(name).toString().toStdString() == devicePath) list.remove(name);
    list.sync();
}
