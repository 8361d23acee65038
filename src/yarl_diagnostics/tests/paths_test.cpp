// Shortened paths: below the working directory, and relative to GitLab's project folder.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "yarl_diagnostics/gitlab.h"
#include "yarl_diagnostics/paths.h"

namespace yarl::diagnostics {
namespace {

TEST(Paths, StripPrefixComponentWise) {
    struct Case {
        std::string_view path, base;
        std::optional<std::string_view> rest;
    };
    const Case cases[] = {
        {"/main.py", "/", "main.py"},
        {"/src/a.py", "/src", "a.py"},
        {"/src/a.py", "/src/", "a.py"},
        {"/src//pkg/./a.py", "/src", "pkg/./a.py"},
        {"/srcx/a.py", "/src", std::nullopt},  // components, not bytes
        {"/src", "/src", ""},
        {"main.py", "/", std::nullopt},
        {"/main.py", "/other", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " from " + std::string(c.base));
        EXPECT_EQ(strip_path_prefix(c.path, c.base), c.rest);
    }
}

TEST(Paths, RelativePathFrom) {
    struct Case {
        std::string_view path, base;
        std::optional<std::string_view> relative;
    };
    const Case cases[] = {
        {"/work/src/main.py", "/work", "src/main.py"},              // the parent
        {"/work/src/main.py", "/work/tests", "../src/main.py"},     // a sibling
        {"/work/main.py", "/work/src/deep", "../../main.py"},       // below the file's folder
        {"/main.py", "/builds/g/p", "../../../main.py"},
        {"/main.py", "/", "main.py"},
        {"/main.py", "project", "/main.py"},  // absolute path, relative base: unchanged
        {"main.py", "/builds", std::nullopt},
        {"/main.py", "/../x", std::nullopt},  // ".." where the two first differ
        {"a/b.py", "a/./c", "../b.py"},
        {"/main.py", "/main.py", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " from " + std::string(c.base));
        EXPECT_EQ(relative_path_from(c.path, c.base), c.relative);
    }
}

TEST(Paths, GitlabPathsFollowTheProjectFolder) {
    testing::Fixtures fx;
    std::vector<Diagnostic> list{fx.d()};
    auto path_in_report = [&](std::optional<std::string> project_dir) {
        MapEnvironment env = project_dir ? MapEnvironment({{"CI_PROJECT_DIR", *project_dir}})
                                         : MapEnvironment();
        std::string out = testing::render_with(render_gitlab, fx.files, list, DisplayConfig{}, env);
        size_t key = out.find("\"path\": \"");
        EXPECT_NE(key, std::string::npos);
        size_t start = key + 9;
        return out.substr(start, out.find('"', start) - start);
    };
    EXPECT_EQ(path_in_report(std::nullopt), "main.py");
    EXPECT_EQ(path_in_report("/builds/g/p"), "../../../main.py");
    EXPECT_EQ(path_in_report("/"), "main.py");
    EXPECT_EQ(path_in_report("rel"), "/main.py");
    // A path with no relative form is written as it is; the report is still produced.
    EXPECT_EQ(path_in_report("/../x"), "/main.py");
    // The empty text is a project folder too (relative, so the absolute path stays).
    EXPECT_EQ(path_in_report(""), "/main.py");
    EXPECT_EQ(gitlab_path("/main.py", std::string("/../x"), fx.files), "/main.py");
}

TEST(Paths, RelativeToTheWorkingDirectory) {
    testing::FakeFiles files;
    files.set_working_directory("/project");
    EXPECT_EQ(relative_to_cwd("/project/pkg/a.py", files), "pkg/a.py");
    EXPECT_EQ(relative_to_cwd("/elsewhere/a.py", files), "/elsewhere/a.py");
}

}  // namespace
}  // namespace yarl::diagnostics
