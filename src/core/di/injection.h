#pragma once

#include "core/utils/app_exception.h"

#include <QString>

#include <QCoroTask>

#include <concepts>
#include <functional>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

// The process-wide service registry: one shared object per type.
//
//  - registerSingleton<T>(object): an object that already exists, stored as
//    it is (a raw pointer is not owned, a unique_ptr is).
//  - registerLazySingleton<T>(factory): the factory runs once, at the first
//    lookup of T; its result serves every later lookup and is owned.
//
// T is the type callers look up by; an abstract base (UserRepository) may be
// registered with a factory that builds its implementation. Looking up a type
// that was never registered is a programming error and throws AppException;
// tryGet() answers null instead. Used from the GUI thread only.
class ServiceRegistry
{
public:
    ServiceRegistry() = default;
    ~ServiceRegistry();
    ServiceRegistry(const ServiceRegistry &) = delete;
    ServiceRegistry &operator=(const ServiceRegistry &) = delete;

    template <typename T> void registerSingleton(T *object)
    {
        add(typeid(T), typeName<T>(), Entry{std::shared_ptr<void>(object, [](void *) {}), {}, {}});
    }

    template <typename T> void registerSingleton(std::unique_ptr<T> object)
    {
        add(typeid(T), typeName<T>(), Entry{std::shared_ptr<void>(std::shared_ptr<T>(std::move(object))), {}, {}});
    }

    // `factory` returns std::unique_ptr<U> or U* with U derived from T.
    template <typename T, typename F> void registerLazySingleton(F factory)
    {
        add(typeid(T), typeName<T>(),
            Entry{{},
                  [factory = std::move(factory)]() -> std::shared_ptr<void> {
                      auto made = factory();
                      if constexpr (std::is_pointer_v<decltype(made)>)
                          return std::shared_ptr<T>(static_cast<T *>(made));
                      else
                          return std::shared_ptr<T>(std::unique_ptr<T>(std::move(made)));
                  },
                  {}});
    }

    template <typename T> T &get() { return *static_cast<T *>(resolve(typeid(T), typeName<T>())); }

    // Null when T is not registered or its factory failed.
    template <typename T> T *tryGet() noexcept
    {
        try {
            return isRegistered<T>() ? &get<T>() : nullptr;
        } catch (...) {
            return nullptr;
        }
    }

    template <typename T> bool isRegistered() const { return m_entries.count(std::type_index(typeid(T))) != 0; }

    // Whether the object for T exists (a lazy entry not yet looked up: false).
    template <typename T> bool isBuilt() const
    {
        auto it = m_entries.find(std::type_index(typeid(T)));
        return it != m_entries.end() && it->second.object != nullptr;
    }

    int size() const { return int(m_entries.size()); }
    // The registered types, in the order they were registered.
    const std::vector<std::type_index> &registrationOrder() const { return m_registrationOrder; }

    // Drops every entry; owned objects are destroyed in the reverse order of
    // their creation. Called once at the end of the process (and by tests).
    void reset();

private:
    struct Entry {
        std::shared_ptr<void> object;
        std::function<std::shared_ptr<void>()> factory;
        QString name;
    };

    template <typename T> static QString typeName() { return QString::fromLatin1(typeid(T).name()); }

    void add(const std::type_info &type, const QString &name, Entry entry);
    void *resolve(const std::type_info &type, const QString &name);

    std::unordered_map<std::type_index, Entry> m_entries;
    std::vector<std::type_index> m_registrationOrder;
    std::vector<std::shared_ptr<void>> m_creationOrder; // keeps destruction in reverse order
};

// The registry of the process.
extern ServiceRegistry sl;

// Fills `sl` in its fixed order; called exactly once, at start-up. A
// LocationService registered before is kept. Any error
// thrown here ends start-up.
QCoro::Task<void> setupDependencyInjection();
