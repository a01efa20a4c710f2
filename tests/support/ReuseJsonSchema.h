#pragma once

// Holds a results document to the schema the project ships (docs/ardentis-report.schema.json),
// through tests/support/validate_json.py and Python's jsonschema. Every test that makes a
// document checks it here. Where the module is missing the check fails under scripts/test.sh
// and is left out, with a note, when the tests are run by hand.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/NeedsPackage.h"

#ifndef ARDENTIS_REUSE_JSON_SCHEMA
#error "ARDENTIS_REUSE_JSON_SCHEMA: link the test with ardentis_test_reuse_json_schema"
#endif

namespace ardentis::fakes {

struct ReuseJsonSchemaCheck {
  bool validatorPresent = false;
  bool valid = false;
  std::string messages;  // the validator's errors, one a line
};

// Checks each document in one run of the validator (starting Python costs more than a check).
inline std::vector<ReuseJsonSchemaCheck> CheckReuseJsonSchema(
    const std::vector<std::string>& documents) {
  std::vector<ReuseJsonSchemaCheck> checks(documents.size());
  char folder[] = "/tmp/ardentis-schema-check-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    for (ReuseJsonSchemaCheck& check : checks) {
      check.validatorPresent = true;
      check.messages = "cannot make a temporary folder";
    }
    return checks;
  }
  std::string command =
      std::string("python3 '") + ARDENTIS_JSON_VALIDATOR + "' '" + ARDENTIS_REUSE_JSON_SCHEMA + "'";
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    paths.push_back(std::string(folder) + "/" + std::to_string(i) + ".json");
    std::ofstream(paths.back(), std::ios::binary) << documents[i];
    command += " '" + paths.back() + "'";
  }
  std::string output;
  int status = -1;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
      output.append(buffer, got);
    }
    status = pclose(pipe);
  }
  for (const std::string& path : paths) {
    std::remove(path.c_str());
  }
  rmdir(folder);
  const int code = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  for (std::size_t i = 0; i < checks.size(); ++i) {
    ReuseJsonSchemaCheck& check = checks[i];
    // 3: no jsonschema module; 127: the shell found no python3.
    check.validatorPresent = code != 3 && code != 127;
    if (code == 0) {
      check.valid = true;
    } else if (code == 1) {
      // The errors of this document: the lines that name its file.
      std::size_t at = 0;
      while ((at = output.find(paths[i] + ":", at)) != std::string::npos) {
        const std::size_t end = output.find('\n', at);
        check.messages += output.substr(at, end - at) + "\n";
        at = end;
      }
      check.valid = check.messages.empty();
    } else {
      check.messages = "the validator failed (status " + std::to_string(code) + "): " + output;
    }
  }
  return checks;
}

inline ReuseJsonSchemaCheck CheckReuseJsonSchema(const std::string& document) {
  return CheckReuseJsonSchema(std::vector<std::string>{document}).front();
}

}  // namespace ardentis::fakes

// Fails the test unless the document matches the schema; the test goes on either way.
#define EXPECT_REUSE_JSON_VALID(document)                                                       \
  do {                                                                                          \
    const ::ardentis::fakes::ReuseJsonSchemaCheck check_ =                                      \
        ::ardentis::fakes::CheckReuseJsonSchema(document);                                      \
    if (!check_.validatorPresent) {                                                             \
      if (::ardentis::fakes::TestsNeedAllPackages()) {                                          \
        ADD_FAILURE() << "the document cannot be validated: the Debian package "                \
                         "python3-jsonschema is missing; scripts/setup.sh --tests installs it"; \
      } else {                                                                                  \
        std::printf("[ note ] the document was not validated: %s", check_.messages.c_str());    \
      }                                                                                         \
    } else {                                                                                    \
      EXPECT_TRUE(check_.valid) << check_.messages;                                             \
    }                                                                                           \
  } while (false)
