// Declaring records. Each macro declares a handle class `Name` over a plain data struct whose
// fields are listed in order (up to 16):
//
//   struct FileData { std::string path; uint32_t revision = 0; };
//   YARL_INPUT(File, FileData, "File", path, revision)
//
// gives `File::create(db, FileData{...}[, durability or one per field])`, the tracked reads
// `file.path(db)` and `file.revision(db)` (each a dependency on that field alone), and the
// setters `file.set_path(db, value[, durability])`, each of which starts a new revision.
//
//   YARL_INTERNED(PythonFile, PythonFileData, "PythonFile", file, python_version)
//
// gives `PythonFile::intern(db, PythonFileData{...})` (equal data, same id; the data needs
// == and each field a `hash_append`) and untracked reads of the fields.
//
//   YARL_TRACKED(Definition, DefinitionData, "Definition", scope, name, kind)
//
// gives `Definition::create(db, DefinitionData{...})`, allowed only inside a running query,
// and tracked reads of the fields (each field needs ==).
//
// Every record has the debug form of records.h.
#pragma once

#include <array>
#include <string_view>
#include <tuple>
#include <utility>

#include "yarl_query/macros.h"
#include "yarl_query/records.h"

#define YARL_QUERY_NAME_(Data, I, f) std::string_view(#f),
#define YARL_QUERY_MEMBER_(Data, I, f) &Data::f,
#define YARL_QUERY_GETTER_(Data, I, f) \
    const decltype(Data::f)& f(::yarl::query::Database& db) const { return this->template read_field<(I)>(db); }
#define YARL_QUERY_SETTER_(Data, I, f)                                                               \
    void set_##f(::yarl::query::Database& db, decltype(Data::f) value) const {                      \
        this->template write_field<(I)>(db, std::move(value));                                     \
    }                                                                                              \
    void set_##f(::yarl::query::Database& db, decltype(Data::f) value, ::yarl::query::Durability d) const { \
        this->template write_field<(I)>(db, std::move(value), d);                                  \
    }

#define YARL_QUERY_RECORD_COMMON_(Name, DataT, debug_name, ...)                                    \
public:                                                                                            \
    using Data = DataT;                                                                            \
    static constexpr std::string_view kDebugName = debug_name;                                     \
    static constexpr std::array kFieldNames = {YARL_QUERY_FOR_EACH(YARL_QUERY_NAME_, DataT, __VA_ARGS__)}; \
    static constexpr std::tuple kFields = {YARL_QUERY_FOR_EACH(YARL_QUERY_MEMBER_, DataT, __VA_ARGS__)}; \
    YARL_QUERY_FOR_EACH(YARL_QUERY_GETTER_, DataT, __VA_ARGS__)

#define YARL_INPUT(Name, DataT, debug_name, ...)                                                    \
    class Name : public ::yarl::query::InputHandle<Name> {                                         \
        YARL_QUERY_RECORD_COMMON_(Name, DataT, debug_name, __VA_ARGS__)                            \
        YARL_QUERY_FOR_EACH(YARL_QUERY_SETTER_, DataT, __VA_ARGS__)                                \
    }

#define YARL_INTERNED(Name, DataT, debug_name, ...)                                                 \
    class Name : public ::yarl::query::InternedHandle<Name> {                                      \
        YARL_QUERY_RECORD_COMMON_(Name, DataT, debug_name, __VA_ARGS__)                            \
    }

#define YARL_TRACKED(Name, DataT, debug_name, ...)                                                  \
    class Name : public ::yarl::query::TrackedHandle<Name> {                                       \
        YARL_QUERY_RECORD_COMMON_(Name, DataT, debug_name, __VA_ARGS__)                            \
    }
