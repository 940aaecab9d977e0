/*
 * Maps a preference key to one file, and reads, replaces or removes that file. Getting, setting
 * and removing start at pathForKey(), which joins the folder from directory() and the name from
 * fileNameForKey(). Writes go through m_writer, while reads and removals use QFile directly and
 * therefore first wait for queued writes that could still change the file. A missing file means an
 * absent entry, not an error.
 */
#include "platform/file_preferences_store.h"

#include "platform/background_file_writer.h"
#include "platform/platform.h"
#include "platform/private_files.h"
#include "platform/standard_dirs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <QCoro/QCoroFuture>

namespace {
// Well below the 255-byte file name limit of common file systems, leaving room
// for the temporary suffix of an atomic write.
constexpr int kMaxFileNameLength = 200;

// Plain ranges keep the result independent of the locale, and bytes of 0x80 and above match none
// of them, whether char is signed or not.
bool isPlainNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
           || c == '.';
}
}  // namespace

FilePreferencesStore::FilePreferencesStore()
    : m_resolveDirectory(
        [] { return Platform::standardDirs().applicationSupportDirectory() + QStringLiteral("/preferences"); })
    , m_writer(std::make_unique<BackgroundFileWriter>())
{}

// There is no resolver here, so an empty directory stays empty and pathForKey() throws.
FilePreferencesStore::FilePreferencesStore(QString directory, BackgroundFileWriter::DiskWrite disk)
    : m_directory(std::move(directory))
    , m_writer(std::make_unique<BackgroundFileWriter>(std::move(disk)))
{}

FilePreferencesStore::~FilePreferencesStore() = default;

// Looked up once and then kept in m_directory. A lookup that throws or answers an empty folder
// leaves it empty, so the next call tries again.
QString FilePreferencesStore::directory() const
{
    if (m_directory.isEmpty() && m_resolveDirectory) {
        try {
            m_directory = m_resolveDirectory();
        } catch (const PreferencesError &) {
            throw;
        } catch (const PlatformError &error) {
            // Callers of this store handle PreferencesError; keep to that.
            throw PreferencesError(QStringLiteral("no folder for preferences: %1").arg(error.message()));
        }
    }
    return m_directory;
}

QString FilePreferencesStore::fileNameForKey(const QString &key)
{
    if (key.isEmpty())
        throw PreferencesError(QStringLiteral("empty preference key"));
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = key.toUtf8();
    QByteArray name;
    name.reserve(utf8.size());
    // The key ".a/b" becomes "%2Ea%2Fb". A "%" in the key is itself encoded as "%25", so a "%" in
    // a name always starts an escape and different keys do not meet in one file.
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        if (isPlainNameCharacter(c) && !(i == 0 && c == '.')) {
            name.append(c);
        } else {
            // Unsigned, because a negative char would give a negative index into hex.
            const auto byte = static_cast<unsigned char>(c);
            name.append('%').append(hex[byte >> 4]).append(hex[byte & 0xF]);
        }
    }
    // Measured after encoding: "é" is two bytes and takes six characters, so 33 of them (198) fit
    // and 34 (204) do not.
    if (name.size() > kMaxFileNameLength)
        throw PreferencesError(QStringLiteral("preference key too long: %1…").arg(key.left(40)));
    return QString::fromLatin1(name);
}

QString FilePreferencesStore::pathForKey(const QString &key) const
{
    const QString folder = directory();
    if (folder.isEmpty())
        throw PreferencesError(QStringLiteral("no folder for preferences"));
    return folder + QLatin1Char('/') + fileNameForKey(key);
}

// An empty file gives an empty string; only a missing one gives nullopt.
std::optional<QString> FilePreferencesStore::get(const QString &key) const
{
    const std::optional<QByteArray> bytes = getBytes(key);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

std::optional<QByteArray> FilePreferencesStore::getBytes(const QString &key) const
{
    const QString path = pathForKey(key);
    // What was asked to be written under this key is what is read; writes
    // of other keys (the device id's at a first start) go on meanwhile.
    m_writer->waitFor(path);
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw PreferencesError(QStringLiteral("cannot read preference %1: %2").arg(key, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got even when reading fails, so without this test a partial entry
    // would pass for a whole one.
    if (file.error() != QFileDevice::NoError)
        throw PreferencesError(QStringLiteral("cannot read preference %1: %2").arg(key, file.errorString()));
    return bytes;
}

void FilePreferencesStore::set(const QString &key, const QString &value)
{
    setBytes(key, value.toUtf8());
}

void FilePreferencesStore::setBytes(const QString &key, const QByteArray &bytes)
{
    const QString path = pathForKey(key);
    if (const std::optional<WriteError> error = m_writer->writeHere(path, bytes))
        throw PreferencesError(QStringLiteral("cannot write preference %1: %2").arg(key, error->message), error->cause);
}

QCoro::Task<> FilePreferencesStore::setInBackground(QString key, QString value)
{
    // A bad key throws before anything is queued; the exception reaches the caller through the
    // awaited task.
    const QString path = pathForKey(key);
    QFuture<std::optional<WriteError>> written = m_writer->write(path, std::move(value));
    // Only locals from here on: the store may be gone when the write lands.
    const std::optional<WriteError> error = co_await written;
    if (error)
        throw PreferencesError(QStringLiteral("cannot write preference %1: %2").arg(key, error->message), error->cause);
}

void FilePreferencesStore::waitForWrites()
{
    m_writer->waitForAll();
}

// Does its work without reporting problems: a folder that cannot be found, or one key without a
// valid file name, ends it before any file is touched.
void FilePreferencesStore::tidyUp(const QStringList &keys)
{
    QString folder;
    QStringList entryNames;
    try {
        folder = directory();
        for (const QString &key : keys)
            entryNames << fileNameForKey(key);
    } catch (const std::exception &) {
        return;
    }
    if (folder.isEmpty())
        return;
    // A write still under way has a temporary copy that isLeftover would match; removing it would
    // make the rename fail.
    m_writer->waitForAll();
    // QSaveFile of earlier versions named its copy "<file>.XXXXXX".
    static const QRegularExpression legacyCopy(QStringLiteral("^(.+)\\.[A-Za-z0-9]{6}$"));
    const auto isLeftover = [&entryNames](const QString &fileName) {
        if (BackgroundFileWriter::isTemporaryCopy(fileName))
            return true;
        // Tested before the pattern, since an entry can look like an old copy: with the keys "app"
        // and "app.config", the file "app.config" is "app" plus six letters, yet it must stay.
        if (entryNames.contains(fileName))
            return false;
        const QRegularExpressionMatch match = legacyCopy.match(fileName);
        return match.hasMatch() && entryNames.contains(match.captured(1));
    };
    PrivateFiles::tidy(folder, isLeftover, QDateTime::currentDateTimeUtc());
}

void FilePreferencesStore::remove(const QString &key)
{
    const QString path = pathForKey(key);
    // A queued write of this key would otherwise bring the file back after its removal.
    m_writer->waitForAll();
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.remove())
        throw PreferencesError(QStringLiteral("cannot remove preference %1: %2").arg(key, file.errorString()));
}
