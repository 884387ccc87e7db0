#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "strata/Operation.h"

namespace Strata {

class Asset;

// Loads a node template by asset path and creates a scene node from it.
class InstantiateObject : public Operation {
 public:
  std::string _path;
  std::shared_ptr<Asset> _asset;
  kiln::Handle<kiln::Node> result;

  // Started requests until they are destroyed.
  static std::vector<std::shared_ptr<InstantiateObject>>& AllObjects();

  void Start() override;
  void Update() override;
  // Finished: destroys the node and gives the template back. Unfinished: finishes as cancelled.
  void Destroy();
  std::string TypeName() const override { return "InstantiateObject"; }

  // The scheduler's pass: destroys finished requests whose node was destroyed elsewhere.
  static void UpdateAllObjects();

 private:
  // The template's reference, given back once.
  void ReleaseAsset();
};

// A started request for the node template at the asset path.
std::shared_ptr<InstantiateObject> InstantiateAsync(const std::string& assetPath);

}  // namespace Strata
