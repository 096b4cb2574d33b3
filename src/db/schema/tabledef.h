#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace q9::db {

// Column types of the schema; each engine maps them in Schema's DDL writer.
enum class ColumnType { Integer, SmallInt, VarChar, Date, Time, Timestamp, Blob };

// One column: name, type, text length, default and NOT NULL.
struct ColumnDef
{
    QString name;
    ColumnType type = ColumnType::Integer;
    int length = 0;          // characters, VarChar only
    QVariant defaultValue;   // invalid: no default
    bool notNull = false;

    ColumnDef withDefault(const QVariant &value) const
    {
        ColumnDef copy = *this;
        copy.defaultValue = value;
        return copy;
    }
    ColumnDef required() const
    {
        ColumnDef copy = *this;
        copy.notNull = true;
        return copy;
    }
    bool hasDefault() const { return defaultValue.isValid(); }
};

// How a table's AT_COD key gets its values.
enum class KeyKind {
    None,           // no key column
    Generated,      // generator + before-insert trigger (Firebird), AUTO_INCREMENT (MariaDB)
};

// A secondary (non-unique) index for columns the program searches on.
struct IndexDef
{
    QString name;
    QStringList columns;
};

// One table of the schema.
struct TableDef
{
    QString name;
    KeyKind keyKind = KeyKind::None;
    QList<ColumnDef> columns;   // the key column first when there is one
    QList<IndexDef> indexes;

    bool hasKey() const { return keyKind != KeyKind::None; }
    QString keyColumn() const { return hasKey() ? name + QStringLiteral("_AT_COD") : QString(); }
    QString generatorName() const { return hasKey() ? keyColumn() + QStringLiteral("_GEN") : QString(); }
    QString triggerName() const
    {
        return keyKind == KeyKind::Generated ? QStringLiteral("BI_%1_%2").arg(name, keyColumn())
                                             : QString();
    }
    const ColumnDef *column(const QString &columnName) const
    {
        for (const ColumnDef &c : columns) {
            if (c.name.compare(columnName, Qt::CaseInsensitive) == 0)
                return &c;
        }
        return nullptr;
    }
};

} // namespace q9::db
