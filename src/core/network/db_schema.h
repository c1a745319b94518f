#pragma once

// The tables and indexes of the offline database's current schema, and the
// statements that create them; DbHelper creates and upgrades database files
// with them.

#include <QList>
#include <QString>

namespace db_schema
{

struct Column {
    const char *name;
    const char *type;
    const char *constraint; // "PRIMARY KEY", "NOT NULL", "DEFAULT 0" or ""
};

struct Table {
    const char *name;
    QList<Column> columns;
    const char *foreignKey; // table constraint (a foreign or composite primary key), or nullptr
};

struct Index {
    const char *name;
    const char *table;
    const char *column;
};

// Every table of the current schema, in creation order.
const QList<Table> &tables();
// Every index of the current schema, in creation order.
const QList<Index> &indexes();
// The table of that name, or nullptr.
const Table *findTable(const QString &name);
QString createTableSql(const Table &t, bool ifNotExists);
QString createIndexSql(const Index &i);

} // namespace db_schema
