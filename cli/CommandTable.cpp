#include "cli/CommandTable.h"

namespace tagwell::cli {

namespace {

const OptionDefinition JsonOption{"json", "", "one JSON object per line instead of aligned text"};
const OptionDefinition HelpOption{"help", "", "show this help and exit"};
const OptionDefinition TimeoutOption{
    "timeout", "SECONDS",
    "give up on a server that does not answer within this time (default 10)"};
const OptionDefinition SimBulkOption{
    "sim-bulk", "N",
    "add N changing tags Bulk.Tag1 ... Bulk.TagN to the built-in simulator (for trials and load tests)"};
const OptionDefinition NodeOption{"node", "HOST", "the computer that runs a server named by ProgID"};
const OptionDefinition ForOption{"for", "SECONDS", "stop after this time"};
const OptionDefinition NoReconnectOption{
    "no-reconnect", "",
    "end the run when a server connection is lost instead of reconnecting it with its groups "
    "and items"};

std::vector<OptionDefinition> with(std::vector<OptionDefinition> own, bool server)
{
    if (server)
        own.push_back(NodeOption);
    own.push_back(JsonOption);
    own.push_back(TimeoutOption);
    own.push_back(SimBulkOption);
    own.push_back(HelpOption);
    return own;
}

std::vector<CommandDefinition> makeTable()
{
    using U = std::vector<OptionDefinition>;
    const int any = CommandDefinition::Unlimited;
    return {
        {"servers", "", 0, 0, "list the servers of a computer",
         "Lists the ProgIDs of the servers on this computer, or on the computer named by --node, "
         "with their class identifiers.",
         with(U{}, true)},
        {"status", "SERVER", 1, 1, "show a server's state, times, vendor and version",
         "Connects SERVER and shows its state, start and current time, the time of its last "
         "data change, its vendor and its version.",
         with(U{}, true)},
        {"browse", "SERVER", 1, 1, "list the branches and items of a server's address space",
         "Lists the branches and then the leaves (items) at the top of SERVER's address space, or "
         "at the branch named by --branch. With --flat, every leaf below that point instead.",
         with(U{{"branch", "ITEMID", "start at this branch instead of the top"},
                {"flat", "", "list every leaf below the starting point, no branches"},
                {"filter", "PATTERN", "only names matching PATTERN (* any run of characters, ? one)"},
                {"type", "TYPE",
                 "only leaves of this data type: Boolean, Byte, Short, Long, Float, Double, "
                 "String, Date, an array type such as LongArray, or a type code"},
                {"access", "RIGHTS", "only leaves with these rights: read, write or readwrite"}},
              true)},
        {"read", "SERVER ITEMID...", 2, any, "read the current values of items",
         "Reads the value, quality and timestamp of each ITEMID from the server's cache, or "
         "from the device with --device.",
         with(U{{"device", "", "read from the device instead of the server's cache"}}, true)},
        {"write", "SERVER ITEMID=VALUE...", 2, any, "write values to items",
         "Writes each VALUE to its ITEMID, converted to the item's own type: numbers, true or "
         "false, ISO 8601 dates (2026-01-05T08:00:00Z), arrays as [1,2,3], texts as they stand "
         "or in double quotes (\"a, b\"). ITEMID and VALUE are split at the last '=' outside a "
         "quoted VALUE. Nothing is written when a VALUE does not suit its item.",
         with(U{{"async", "", "write asynchronously and wait for the server's completion"}}, true)},
        {"props", "SERVER ITEMID", 2, 2, "list the properties of an item",
         "Lists every property of ITEMID with its id, name and value.", with(U{}, true)},
        {"watch", "SERVER ITEMID...", 2, any, "show every change of items as it comes",
         "Subscribes to each ITEMID and prints one line per data change until --count changes "
         "or --for seconds have passed, or until interrupted (Ctrl-C). A lost connection is made "
         "again by itself unless --no-reconnect is given; its states are told on standard error.",
         with(U{{"rate", "MS", "update rate asked of the server in milliseconds (default 1000)"},
                {"deadband", "PERCENT",
                 "ignore changes of analog items smaller than this share of their range (0-100)"},
                {"count", "N", "stop after N changes"},
                ForOption,
                NoReconnectOption},
              true)},
        {"collect", "CONFIG.ini", 1, 1, "collect every update of a configuration's items to CSV or a store",
         "Loads a configuration file of the data control, connects its servers, adds its groups "
         "and items, and writes one CSV row per update of every logged item: "
         "collected_at,server,group,item,value,quality,timestamp. Rows are flushed at every "
         "collection tick; Ctrl-C or SIGTERM flushes and ends the run. On a terminal a progress "
         "line shows rows written, their rate and the servers connected. With --json the rows are "
         "JSON objects with the same fields, one per line. A database gets the same fields and the "
         "value's type in a table 'collected', a transaction per tick; a broker gets one JSON message "
         "per row on TOPIC-PREFIX/SERVER/GROUP/ITEM, QoS 1. While a database or broker is away, rows "
         "wait in a spool on disk and are sent in order when it is back. A lost server connection "
         "is made again by itself with its groups and items unless --no-reconnect is given; while "
         "it is down each item gets one row of bad quality (communication failure) with its last "
         "value, and the connection's states are told on standard error.",
         with(U{{"mode", "MODE",
                 "item: each item buffers its own updates; all: one buffer for every item "
                 "(default item)"},
                {"interval", "MS", "collection interval in milliseconds, 10 to 3600000 (default 1000)"},
                ForOption,
                {"out", "TARGET",
                 "write the rows to FILE.csv (appended when it already holds rows), to an SQLite "
                 "database (sqlite:PATH, or a PATH ending in .db), to PostgreSQL "
                 "(postgresql://USER:PASSWORD@HOST:PORT/DATABASE) or to an MQTT broker "
                 "(mqtt://HOST:PORT/TOPIC-PREFIX, ?batch=tick for one message per group and tick) "
                 "instead of standard output"},
                {"spool", "DIR",
                 "where rows wait while a database or broker is away (default: the configuration's "
                 "name with .spool)"},
                {"spool-limit", "MB", "the most the spool holds, in megabytes (default 1024)"},
                {"spool-full", "POLICY",
                 "when the spool is full: drop-oldest (drop the oldest rows and count them, the "
                 "default) or stop (end the run)"},
                NoReconnectOption},
              false)},
    };
}

}  // namespace

const OptionDefinition* CommandDefinition::option(const std::string& optionName) const
{
    for (const OptionDefinition& definition : options)
        if (definition.name == optionName)
            return &definition;
    return nullptr;
}

std::string CommandDefinition::usage() const
{
    std::string line = "tagwell " + name;
    if (!operands.empty())
        line += " " + operands;
    for (const OptionDefinition& definition : options) {
        if (definition.name == "help")
            continue;
        line += " [--" + definition.name;
        if (definition.takesValue())
            line += " " + definition.valueName;
        line += "]";
    }
    return line;
}

const std::vector<CommandDefinition>& CommandTable::all()
{
    static const std::vector<CommandDefinition> table = makeTable();
    return table;
}

const CommandDefinition* CommandTable::find(const std::string& name)
{
    for (const CommandDefinition& definition : all())
        if (definition.name == name)
            return &definition;
    return nullptr;
}

}  // namespace tagwell::cli
