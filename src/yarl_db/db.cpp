#include "yarl_db/db.h"

#include "orvik_platform/panic.h"

namespace yarl::db {

const VendoredFileSystem& Db::stub_archive() const {
    ORVIK_ASSERT_MSG(stub_archive_.has_value(), "the database was built with a stub archive");
    return *stub_archive_;
}

}  // namespace yarl::db
