#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tagwell::cli {

// What a collection runs: servers, their groups and the groups' items, as a
// configuration file of the data control describes them.
struct CollectionPlan {
    struct Item {
        std::string itemId;
        bool active = true;
        bool logged = true;
        bool updated = true;
        std::string alias;
        std::string customTag1;
        std::string customTag2;
    };
    struct Group {
        std::string name;
        int32_t updateRate = 1000;
        float deadband = 0;
        std::vector<Item> items;
    };
    struct Server {
        std::string progId;  // a ProgID, a class identifier or an endpoint URL
        std::string node;    // empty for this computer
        std::vector<Group> groups;
    };

    std::vector<Server> servers;
};

}  // namespace tagwell::cli
