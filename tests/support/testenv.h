#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace q9::test {

// Points every per-user and machine location of the program into a fresh
// temporary folder for the life of the object, so tests never touch the
// real home directory and never see each other's files.
class TestEnv
{
public:
    TestEnv();
    ~TestEnv();

    QString root() const;          // the temporary folder, ending with "/"
    QString userDataDir() const;   // root + "data/"
    QString configDir() const;     // root + "config/"
    QString startupIni() const;    // root + "startup.ini"
    QString path(const QString &relative) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// True when the environment asks for servers to be mandatory (CI): a test
// that needs a database server then fails instead of skipping.
bool serversRequired();

} // namespace q9::test
