#pragma once

#include "models/ekosistem_model.h"
#include "providers/state_holder.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

class EnvironmentalRepository;

// The ecosystems, ordered by `name`, loaded once and kept.
class EkosistemProvider : public StateHolder
{
    Q_OBJECT
public:
    explicit EkosistemProvider(EnvironmentalRepository &repository, QObject *parent = nullptr);

    const QList<EkosistemModel> &ekosistemList() const { return m_ekosistemList; }

    // Reaches the server only when the list is empty or `forceRefresh`.
    // Never fails: a failure keeps the old list and sets error().
    QCoro::Task<void> fetchEkosistem(bool forceRefresh = false);

    QStringList ekosistemNames() const;
    // None for an empty or unknown id.
    std::optional<QString> getEkosistemNameById(const QString &id) const;
    // None for an empty name or no match; the first match wins.
    std::optional<QString> getEkosistemIdByName(const QString &name) const;

private:
    EnvironmentalRepository &m_repository;
    QList<EkosistemModel> m_ekosistemList;
    mutable std::optional<QHash<QString, QString>> m_nameCache; // id -> name
};
