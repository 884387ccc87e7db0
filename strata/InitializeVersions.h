#pragma once
#include <memory>
#include <string>
#include <vector>

#include "strata/ManifestAsset.h"
#include "strata/Operation.h"

namespace Strata {

// Puts the packaged manifests (or newer intact downloaded ones) in use, from the packaged settings record.
class InitializeVersions : public Operation {
 public:
  std::vector<std::shared_ptr<ManifestAsset>> assets;
  std::vector<std::string> errors;
  std::vector<std::string> manifests;

  void Start() override;
  void Update() override;
  std::string TypeName() const override { return "InitializeVersions"; }
};

// Checks the server for newer manifests; the caller applies them with Override and lets go with Dispose.
class UpdateVersions : public Operation {
 public:
  std::vector<std::shared_ptr<ManifestAsset>> assets;
  std::vector<std::string> errors;
  std::vector<std::string> manifests;

  bool changed() const;
  // The checked versions joined by ".".
  std::string version() const;
  // Copies the changed manifests into the download directory and puts them in use; nothing offline.
  void Override();
  // Releases the checks.
  void Dispose();

  void Start() override;
  void Update() override;
  std::string TypeName() const override { return "UpdateVersions"; }
};

}  // namespace Strata
