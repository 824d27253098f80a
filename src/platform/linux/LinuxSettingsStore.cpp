#include "platform/linux/LinuxSettingsStore.h"

#include "platform/linux/LinuxDirectories.h"

#include <QSettings>
#include <QString>

#include <utility>

namespace {
QString KeyOf(const std::string& section, const std::string& entry)
{
    return QString::fromStdString(section) + "/" + QString::fromStdString(entry);
}
}  // namespace

std::string SettingsFilePath(const std::string& applicationName)
{
    return CompanyConfigDirectory() + applicationName + ".conf";
}

LinuxSettingsStore::LinuxSettingsStore(std::string filePath) : filePath(std::move(filePath)) {}

std::optional<int32_t> LinuxSettingsStore::ReadInt(const std::string& section, const std::string& entry)
{
    const QSettings settings(QString::fromStdString(filePath), QSettings::IniFormat);
    const QVariant value = settings.value(KeyOf(section, entry));
    // Read from the file the value is a text; QSettings keeps values this process wrote with their
    // own type. A list (a text with commas) gives an empty text, which is no number either.
    if (!value.isValid()) return std::nullopt;
    bool ok = false;
    const int number = value.toString().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return static_cast<int32_t>(number);
}

bool LinuxSettingsStore::WriteInt(const std::string& section, const std::string& entry, int32_t value)
{
    QSettings settings(QString::fromStdString(filePath), QSettings::IniFormat);
    settings.setValue(KeyOf(section, entry), static_cast<int>(value));
    settings.sync();
    return settings.status() == QSettings::NoError;
}
