// Builds the FeatureTree of an open camera from its GenICam document (internal).
#pragma once

#include "tzdm_genicam/feature_model.h"

#include <arv.h>

#include <vector>

namespace tzdm::genicam {

/// The Aravis nodes behind one feature of the tree.
struct NodeBinding {
    ArvGcFeatureNode* node = nullptr;       ///< nullptr for the synthetic list
    std::vector<ArvGcFeatureNode*> entries; ///< Enumeration: entry nodes in XML order (as FeatureInfo::entries)
};

/// Assembles a FeatureTree from its parts (the builder's access to the tree's members).
struct FeatureTreeAccess {
    static FeatureTree assemble(std::vector<FeatureInfo> features, std::optional<FeatureIndex> uncategorized);
};

class FeatureTreeBuilder {
public:
    /// Builds the tree from the document only: no camera traffic. `bindings` receives one entry per feature;
    /// `lockReaders` the features whose state depends on the transport lock node "TLParamsLocked".
    static FeatureTree build(ArvGc* genicam, std::vector<NodeBinding>& bindings,
                             std::vector<FeatureIndex>& lockReaders);
};

} // namespace tzdm::genicam
