#!/usr/bin/env node
// An OPC UA server with an address space of known contents, for the tests and
// benchmarks of the OPC UA backend.
//
//   node server.js --port 48400 [--host 127.0.0.1] [--interval 100] [--bulk 2000]
//                  [--bulk-changing] [--shutdown-delay 500] [--pki DIR]
//                  [--exit-with-stdin] [--prepare-only]
//                  [--operation-limits read=N,write=N,browse=N,monitored=N,translate=N]
//                  [--buffer-size N] [--max-message-size N] [--max-chunk-count N]
//                  [--namespaces-before N] [--advertised-host NAME]
//                  [--anonymous-policy-id ID] [--max-references-per-node N]
//                  [--unannounced-operation-limits] [--max-browse-continuation-points N]
//                  [--secured-only]
//
// Settings unlike the defaults, for trying a client against other servers:
//   --operation-limits     the operation limits the server announces and
//                          enforces (unnamed ones keep their defaults)
//   --buffer-size, --max-message-size, --max-chunk-count
//                          caps on the transport limits the server agrees to
//                          (the smaller of the client's and these)
//   --namespaces-before N  registers N namespaces before the test namespace,
//                          which then has the index 2 + N
//   --advertised-host NAME the host name of the endpoint URLs the server
//                          lists (GetEndpoints) instead of --host
//   --anonymous-policy-id  the policy id of the anonymous user token
//   --max-references-per-node N
//                          at most N references per node in a Browse answer
//                          (more need BrowseNext), whatever the client asks
//   --max-browse-continuation-points N
//                          at most N continuation points per session; a node
//                          beyond them is answered BadNoContinuationPoints
//   --secured-only         every endpoint signs and encrypts (Basic256Sha256):
//                          none for a client without security
//   --unannounced-operation-limits
//                          the operation limits are enforced but not in the
//                          address space (Server_ServerCapabilities_OperationLimits
//                          lacks MaxNodesPerRead and its siblings)
//
// Once it listens it prints one line "READY <endpoint url>" on stdout. It
// stops on SIGINT/SIGTERM, on a write of a reason text to Control.Shutdown, on
// the stdin command "shutdown <reason>", and (with --exit-with-stdin) when its
// stdin closes, so that it never outlives the test that started it. Before it
// exits after a shutdown it prints "SHUTDOWN <reason>".
//
// stdin commands, one per line:
//   shutdown <reason>     announce Shutdown with the reason, then stop
//   state <n>             set the ServerState (0 Running ... 7 Unknown)
//   interval <ms>         change interval of the changing values (0 stops them)
//   bulk on|off           whether the bulk variables change on every tick
//
// Address space (namespace "urn:tagwell:test-server", registered as the
// first namespace after the server's own, so ns=2 unless --namespaces-before
// says otherwise; string node ids):
//   Scalars.<Type>        one variable of every scalar built-in type
//   Limits.<Name>         the extremes of the integer types
//   Arrays.<Type>         one-dimensional arrays (Arrays.Range of structures,
//                         Arrays.Large of 10,000 Doubles i / 4); Arrays.Empty;
//                         Arrays.Matrix (2 x 3)
//   Analog.<Name>         analog items with EURange and EngineeringUnits
//   Access.<Name>         read-only, write-only, read/write, and Access.Limited
//                         whose writes outside 0..100 are refused (BadOutOfRange)
//   Quality.<Name>        values with fixed status codes
//   Timestamps.<Name>     a fixed source timestamp; one with no source timestamp
//   Ids                   Int32 variables with a numeric (i=5001), a GUID, an
//                         opaque and a server-assigned node id, valued
//                         5001 to 5004
//   Dynamic.<Name>        values that change on every tick
//   Bulk.NNNNN            --bulk Double variables (changing with --bulk-changing)
//   Control.<Name>        ChangeInterval, BulkChanging, Shutdown, State
//   Cycle.<Name>          for browsing: Cycle.Inner organises Cycle again,
//                         Cycle.Motor has a component Cycle.Motor.Current,
//                         Cycle.Empty is an empty folder
//   Subtypes.<Name>       variables whose DataType is a subtype of a built-in
//                         type: standard ones (Counter, Image,
//                         NormalizedString) and the test namespace's own (Level
//                         a subtype of Double, Depth a subtype of Level, Colour
//                         an enumeration)
//   Shapes.<Name>         Int32 variables that may hold a single value or an
//                         array: AnyArray and AnyScalar (ValueRank Any),
//                         ScalarOrArray (ValueRank ScalarOrOneDimension)
"use strict";

const path = require("path");
const readline = require("readline");
const {
    OPCUAServer,
    OPCUACertificateManager,
    Variant,
    DataType,
    DataValue,
    VariantArrayType,
    StatusCodes,
    SecurityPolicy,
    MessageSecurityMode,
    ServerState,
    standardUnits,
    makeEUInformation,
    coerceNodeId,
    Range,
    UserTokenType,
    adjustLimitsWithParameters,
} = require("node-opcua");

const NamespaceUri = "urn:tagwell:test-server";

function parseArguments(argv) {
    const options = {
        port: 0,
        host: "127.0.0.1",
        interval: 100,
        bulk: 2000,
        bulkChanging: false,
        shutdownDelay: 500,
        pki: path.join(__dirname, "pki"),
        exitWithStdin: false,
        prepareOnly: false,
        operationLimits: {},
        transport: {},
        namespacesBefore: 0,
        advertisedHost: null,
        anonymousPolicyId: null,
        maxReferencesPerNode: 0,
        unannouncedOperationLimits: false,
        maxBrowseContinuationPoints: 0,
        securedOnly: false,
    };
    for (let i = 2; i < argv.length; ++i) {
        const arg = argv[i];
        const next = () => {
            if (i + 1 >= argv.length) throw new Error(`${arg} needs a value`);
            return argv[++i];
        };
        const number = () => {
            const text = next();
            const value = Number(text);
            if (!Number.isInteger(value) || value < 0) throw new Error(`${arg}: not a count: ${text}`);
            return value;
        };
        switch (arg) {
            case "--port": options.port = number(); break;
            case "--host": options.host = next(); break;
            case "--interval": options.interval = number(); break;
            case "--bulk": options.bulk = number(); break;
            case "--bulk-changing": options.bulkChanging = true; break;
            case "--shutdown-delay": options.shutdownDelay = number(); break;
            case "--pki": options.pki = next(); break;
            case "--exit-with-stdin": options.exitWithStdin = true; break;
            case "--prepare-only": options.prepareOnly = true; break;
            case "--operation-limits": options.operationLimits = parseOperationLimits(next()); break;
            case "--buffer-size": options.transport.bufferSize = number(); break;
            case "--max-message-size": options.transport.maxMessageSize = number(); break;
            case "--max-chunk-count": options.transport.maxChunkCount = number(); break;
            case "--namespaces-before": options.namespacesBefore = number(); break;
            case "--advertised-host": options.advertisedHost = next(); break;
            case "--anonymous-policy-id": options.anonymousPolicyId = next(); break;
            case "--max-references-per-node": options.maxReferencesPerNode = number(); break;
            case "--unannounced-operation-limits": options.unannouncedOperationLimits = true; break;
            case "--max-browse-continuation-points": options.maxBrowseContinuationPoints = number(); break;
            case "--secured-only": options.securedOnly = true; break;
            default: throw new Error(`unknown argument ${arg}`);
        }
    }
    if (!options.prepareOnly && (options.port < 1 || options.port > 65535))
        throw new Error("--port must be given (1 to 65535)");
    return options;
}

const OperationLimitNames = {
    read: "maxNodesPerRead",
    write: "maxNodesPerWrite",
    browse: "maxNodesPerBrowse",
    monitored: "maxMonitoredItemsPerCall",
    translate: "maxNodesPerTranslateBrowsePathsToNodeIds",
};

// "read=7,write=3" -> { maxNodesPerRead: 7, maxNodesPerWrite: 3 }
function parseOperationLimits(text) {
    const limits = {};
    for (const pair of text.split(",")) {
        const [name, count] = pair.split("=");
        const key = OperationLimitNames[name];
        const value = Number(count);
        if (!key || !Number.isInteger(value) || value < 0)
            throw new Error(`--operation-limits: not a limit: ${pair} (${Object.keys(OperationLimitNames).join(", ")})`);
        limits[key] = value;
    }
    return limits;
}

// The transport limits agreed with a client: node-opcua's own choice,
// capped by the ones given (0 in a limit means none).
function transportSettings(caps) {
    if (Object.keys(caps).length === 0) return undefined;
    const cap = (value, limit) => limit === undefined ? value : value === 0 ? limit : Math.min(value, limit);
    return {
        adjustTransportLimits: (hello) => {
            const agreed = adjustLimitsWithParameters(hello, {
                minBufferSize: 8192,
                maxBufferSize: 8 * 64 * 1024,
                minMaxMessageSize: 128 * 1024,
                defaultMaxMessageSize: 16 * 1024 * 1024,
                maxMaxMessageSize: 128 * 1024 * 1024,
                minMaxChunkCount: 1,
                defaultMaxChunkCount: 1000,
                maxMaxChunkCount: 9000,
            });
            return {
                receiveBufferSize: cap(agreed.receiveBufferSize, caps.bufferSize),
                sendBufferSize: cap(agreed.sendBufferSize, caps.bufferSize),
                maxMessageSize: cap(agreed.maxMessageSize, caps.maxMessageSize),
                maxChunkCount: cap(agreed.maxChunkCount, caps.maxChunkCount),
            };
        },
    };
}

// The anonymous user token of every endpoint under another policy id.
function renameAnonymousPolicy(server, policyId) {
    for (const endpoint of server.endpoints)
        for (const description of endpoint.endpointDescriptions())
            for (const token of description.userIdentityTokens || [])
                if (token.tokenType === UserTokenType.Anonymous) token.policyId = policyId;
}

// At most `count` references per node in every Browse answer; the rest
// waits behind a continuation point.
function limitReferencesPerNode(server, count) {
    const browse = server._on_BrowseRequest.bind(server);
    server._on_BrowseRequest = (message, channel) => {
        const request = message.request;
        const asked = request.requestedMaxReferencesPerNode;
        request.requestedMaxReferencesPerNode = asked === 0 ? count : Math.min(asked, count);
        return browse(message, channel);
    };
}

// MaxNodesPerRead, MaxNodesPerWrite, MaxNodesPerBrowse,
// MaxNodesPerTranslateBrowsePathsToNodeIds, MaxMonitoredItemsPerCall.
const OperationLimitNodes = ["i=11705", "i=11707", "i=11710", "i=11712", "i=11714"];

function hideOperationLimits(addressSpace) {
    for (const id of OperationLimitNodes) {
        const node = addressSpace.findNode(id);
        if (node) addressSpace.deleteNode(node);
    }
}

// 64-bit integers as node-opcua carries them: [high, low] 32-bit halves.
function int64(text) {
    let value = BigInt(text);
    if (value < 0n) value += 1n << 64n;
    return [Number(value >> 32n), Number(value & 0xffffffffn)];
}

function addVariable(namespace, folder, id, dataType, value, extra = {}) {
    const arrayType = extra.arrayType;
    // The array type is always stated: 64-bit values are [high, low] pairs,
    // which node-opcua cannot tell from two-element arrays.
    const variant = { dataType, value, arrayType: arrayType !== undefined ? arrayType : VariantArrayType.Scalar };
    if (extra.dimensions) variant.dimensions = extra.dimensions;
    const node = namespace.addVariable({
        componentOf: folder,
        browseName: extra.browseName || id.split(".").pop(),
        nodeId: `s=${id}`,
        dataType: extra.dataTypeName || DataType[dataType],
        valueRank: extra.valueRank !== undefined ? extra.valueRank : arrayType !== undefined ? 1 : -1,
        arrayDimensions: extra.arrayDimensions,
        accessLevel: extra.accessLevel || "CurrentRead | CurrentWrite",
        userAccessLevel: extra.accessLevel || "CurrentRead | CurrentWrite",
        // Values behind a getter are sampled, not pushed: give them a sampling interval.
        minimumSamplingInterval: extra.value ? 100 : 0,
        description: extra.description,
        value: extra.value,
    });
    if (!extra.value) node.setValueFromSource(new Variant(variant), StatusCodes.Good);
    return node;
}

function folder(namespace, parent, name) {
    return namespace.addFolder(parent, { browseName: name, nodeId: `s=${name}` });
}

function addScalars(namespace, objects) {
    const scalars = folder(namespace, objects, "Scalars");
    const items = [
        ["Boolean", DataType.Boolean, true],
        ["SByte", DataType.SByte, -100],
        ["Byte", DataType.Byte, 200],
        ["Int16", DataType.Int16, -30000],
        ["UInt16", DataType.UInt16, 60000],
        ["Int32", DataType.Int32, -2000000000],
        ["UInt32", DataType.UInt32, 4000000000],
        ["Int64", DataType.Int64, int64("-1234567890123456789")],
        ["UInt64", DataType.UInt64, int64("12345678901234567890")],
        ["Float", DataType.Float, 3.25],
        ["Double", DataType.Double, 1234.5678],
        ["String", DataType.String, "Hello"],
        ["DateTime", DataType.DateTime, new Date(Date.UTC(2024, 4, 6, 7, 8, 9, 125))],
        ["Guid", DataType.Guid, "72962B91-FA75-4AE6-8D28-B404DC7DAF63"],
        ["ByteString", DataType.ByteString, Buffer.from([1, 2, 3, 0xff])],
        ["XmlElement", DataType.XmlElement, "<a>b</a>"],
        ["NodeId", DataType.NodeId, coerceNodeId("ns=1;s=Scalars.Int32")],
        ["ExpandedNodeId", DataType.ExpandedNodeId, coerceNodeId("i=2258")],
        ["StatusCode", DataType.StatusCode, StatusCodes.BadOutOfRange],
        ["QualifiedName", DataType.QualifiedName, { namespaceIndex: 1, name: "Qualified" }],
        ["LocalizedText", DataType.LocalizedText, { locale: "en", text: "Localized" }],
    ];
    for (const [name, type, value] of items) addVariable(namespace, scalars, `Scalars.${name}`, type, value);
    addVariable(namespace, scalars, "Scalars.EmptyString", DataType.String, "");
    addVariable(namespace, scalars, "Scalars.NullString", DataType.String, null);
    // A structure: an EURange-like Range as an ExtensionObject.
    addVariable(namespace, scalars, "Scalars.Range", DataType.ExtensionObject, new Range({ low: -1.5, high: 2.5 }),
        { dataTypeName: "Range" });
    // A variable of the abstract BaseDataType that holds a Double.
    addVariable(namespace, scalars, "Scalars.Variant", DataType.Double, 6.5, { dataTypeName: "BaseDataType" });
}

function addLimits(namespace, objects) {
    const limits = folder(namespace, objects, "Limits");
    const items = [
        ["SByteMin", DataType.SByte, -128],
        ["ByteMax", DataType.Byte, 255],
        ["Int16Min", DataType.Int16, -32768],
        ["UInt16Max", DataType.UInt16, 65535],
        ["Int32Min", DataType.Int32, -2147483648],
        ["UInt32Max", DataType.UInt32, 4294967295],
        ["Int64Min", DataType.Int64, int64("-9223372036854775808")],
        ["Int64Max", DataType.Int64, int64("9223372036854775807")],
        ["UInt64Max", DataType.UInt64, int64("18446744073709551615")],
        ["DoubleMax", DataType.Double, Number.MAX_VALUE],
        ["FloatMax", DataType.Float, 3.4028234663852886e38],
    ];
    for (const [name, type, value] of items) addVariable(namespace, limits, `Limits.${name}`, type, value);
}

function addArrays(namespace, objects) {
    const arrays = folder(namespace, objects, "Arrays");
    const items = [
        ["Boolean", DataType.Boolean, [true, false, true]],
        ["SByte", DataType.SByte, new Int8Array([-128, 0, 127])],
        ["Byte", DataType.Byte, new Uint8Array([0, 128, 255])],
        ["Int16", DataType.Int16, new Int16Array([-32768, 0, 32767])],
        ["UInt16", DataType.UInt16, new Uint16Array([0, 1, 65535])],
        ["Int32", DataType.Int32, new Int32Array([-2147483648, 0, 2147483647])],
        ["UInt32", DataType.UInt32, new Uint32Array([0, 4000000000, 4294967295])],
        ["Int64", DataType.Int64, [int64("-9223372036854775808"), int64("0"), int64("9223372036854775807")]],
        ["UInt64", DataType.UInt64, [int64("0"), int64("4000000000"), int64("18446744073709551615")]],
        ["Float", DataType.Float, new Float32Array([0.5, -1.25, 3.5])],
        ["Double", DataType.Double, new Float64Array([0.25, -2.5, 1e300])],
        ["String", DataType.String, ["a", "", "c"]],
        ["DateTime", DataType.DateTime, [new Date(Date.UTC(2020, 0, 1)), new Date(Date.UTC(2021, 5, 15, 12))]],
    ];
    for (const [name, type, value] of items)
        addVariable(namespace, arrays, `Arrays.${name}`, type, value, { arrayType: VariantArrayType.Array });
    addVariable(namespace, arrays, "Arrays.Range", DataType.ExtensionObject,
        [new Range({ low: 0, high: 1 }), new Range({ low: -2, high: 0.5 })],
        { arrayType: VariantArrayType.Array, dataTypeName: "Range" });
    // 80,000 bytes of values: more than a small transport carries in one message.
    addVariable(namespace, arrays, "Arrays.Large", DataType.Double,
        Float64Array.from({ length: 10000 }, (_, i) => i / 4), { arrayType: VariantArrayType.Array });
    addVariable(namespace, arrays, "Arrays.Empty", DataType.Int32, new Int32Array([]),
        { arrayType: VariantArrayType.Array });
    addVariable(namespace, arrays, "Arrays.Matrix", DataType.Int32, new Int32Array([1, 2, 3, 4, 5, 6]), {
        arrayType: VariantArrayType.Matrix,
        dimensions: [2, 3],
        valueRank: 2,
        arrayDimensions: [2, 3],
    });
}

function addAnalog(namespace, objects) {
    const analog = folder(namespace, objects, "Analog");
    const item = (name, type, value, low, high, units, description) => {
        const node = namespace.addAnalogDataItem({
            componentOf: analog,
            browseName: name,
            nodeId: `s=Analog.${name}`,
            definition: `${name} of the test plant`,
            valuePrecision: 0.01,
            engineeringUnitsRange: { low, high },
            engineeringUnits: units,
            dataType: DataType[type],
            accessLevel: "CurrentRead | CurrentWrite",
            userAccessLevel: "CurrentRead | CurrentWrite",
            minimumSamplingInterval: 0,
            description,
            value: new Variant({ dataType: type, value }),
        });
        node.setValueFromSource(new Variant({ dataType: type, value }), StatusCodes.Good);
        return node;
    };
    item("Temperature", DataType.Double, 21.5, -50, 150, standardUnits.degree_celsius, "Room temperature");
    item("Level", DataType.Float, 250, 0, 1000, standardUnits.meter, "Tank level");
    item("Setpoint", DataType.Double, 50, 0, 100, standardUnits.percent, "Setpoint for deadband checks");
    item("Speed", DataType.Int32, 750, 0, 1500,
        makeEUInformation("RPM", "rpm", "revolutions per minute"), "Motor speed");
}

// Browsing: two folders that organise each other (a cycle), a variable with
// components of its own (a branch and a leaf at once), and an empty folder.
function addBrowsing(namespace, objects) {
    const cycle = folder(namespace, objects, "Cycle");
    const inner = namespace.addFolder(cycle, { browseName: "Inner", nodeId: "s=Cycle.Inner" });
    inner.addReference({ referenceType: "Organizes", nodeId: cycle.nodeId });
    addVariable(namespace, inner, "Cycle.Inner.Value", DataType.Int32, 5);
    const motor = addVariable(namespace, cycle, "Cycle.Motor", DataType.Double, 1.25);
    addVariable(namespace, motor, "Cycle.Motor.Current", DataType.Double, 0.5, { accessLevel: "CurrentRead" });
    namespace.addFolder(cycle, { browseName: "Empty", nodeId: "s=Cycle.Empty" });
}

// Node ids of every kind but strings: numeric, GUID, opaque, and one the
// server assigns itself.
function addIds(namespace, objects) {
    const ids = folder(namespace, objects, "Ids");
    const item = (browseName, nodeId, value) => namespace.addVariable({
        componentOf: ids,
        browseName,
        nodeId,
        dataType: "Int32",
        minimumSamplingInterval: 0,
        value: new Variant({ dataType: DataType.Int32, value }),
    });
    item("Numeric", "i=5001", 5001);
    item("Guid", "g=1E14849E-3744-470D-8C7B-5F9110C2FA32", 5002);
    item("Opaque", "b=VGFnd2VsbA==", 5003);
    item("Assigned", undefined, 5004);
}

// Data types below the built-in ones: values of the built-in type, under a
// DataType the client has to trace back to it.
function addSubtypes(namespace, objects) {
    const subtypes = folder(namespace, objects, "Subtypes");
    const level = namespace.createDataType({ browseName: "LevelType", subtypeOf: "Double", isAbstract: false,
        nodeId: "s=Types.Level" });
    const depth = namespace.createDataType({ browseName: "DepthType", subtypeOf: level.nodeId, isAbstract: false,
        nodeId: "s=Types.Depth" });
    const colour = namespace.addEnumerationType({ browseName: "ColourType", enumeration: ["Red", "Green", "Blue"],
        nodeId: "s=Types.Colour" });
    const items = [
        ["Counter", DataType.UInt32, 7, "Counter"],
        ["Image", DataType.ByteString, Buffer.from([0x89, 0x50]), "Image"],
        ["Text", DataType.String, "normal", "NormalizedString"],
        ["Level", DataType.Double, 2.5, level.nodeId],
        ["Depth", DataType.Double, 0.75, depth.nodeId],
        ["Colour", DataType.Int32, 1, colour.nodeId],
    ];
    for (const [name, type, value, dataTypeName] of items)
        addVariable(namespace, subtypes, `Subtypes.${name}`, type, value, { dataTypeName });
}

function addShapes(namespace, objects) {
    const shapes = folder(namespace, objects, "Shapes");
    const AnyRank = -2;
    const ScalarOrOneDimension = -3;
    addVariable(namespace, shapes, "Shapes.AnyArray", DataType.Int32, new Int32Array([1, 2]),
        { arrayType: VariantArrayType.Array, valueRank: AnyRank });
    addVariable(namespace, shapes, "Shapes.AnyScalar", DataType.Int32, 5, { valueRank: AnyRank });
    addVariable(namespace, shapes, "Shapes.ScalarOrArray", DataType.Int32, new Int32Array([3, 4]),
        { arrayType: VariantArrayType.Array, valueRank: ScalarOrOneDimension });
}

function addAccess(namespace, objects) {
    const access = folder(namespace, objects, "Access");
    addVariable(namespace, access, "Access.ReadOnly", DataType.Int32, 42,
        { accessLevel: "CurrentRead", description: "Read-only value" });
    addVariable(namespace, access, "Access.WriteOnly", DataType.Int32, 0,
        { accessLevel: "CurrentWrite", description: "Write-only value" });
    addVariable(namespace, access, "Access.ReadWrite", DataType.Int32, 0, { description: "Read/write value" });
    let limited = 50;
    addVariable(namespace, access, "Access.Limited", DataType.Int32, 0, {
        description: "Writes outside 0 to 100 are refused",
        value: {
            get: () => new Variant({ dataType: DataType.Int32, value: limited }),
            set: (variant) => {
                if (typeof variant.value !== "number" || variant.value < 0 || variant.value > 100)
                    return StatusCodes.BadOutOfRange;
                limited = variant.value;
                return StatusCodes.Good;
            },
        },
    });
}

function addQualities(namespace, objects) {
    const quality = folder(namespace, objects, "Quality");
    const items = [
        ["Good", StatusCodes.Good],
        ["GoodLocalOverride", StatusCodes.GoodLocalOverride],
        ["Uncertain", StatusCodes.Uncertain],
        ["UncertainLastUsableValue", StatusCodes.UncertainLastUsableValue],
        ["UncertainSensorNotAccurate", StatusCodes.UncertainSensorNotAccurate],
        ["UncertainEngineeringUnitsExceeded", StatusCodes.UncertainEngineeringUnitsExceeded],
        ["UncertainSubNormal", StatusCodes.UncertainSubNormal],
        ["Bad", StatusCodes.Bad],
        ["BadConfigurationError", StatusCodes.BadConfigurationError],
        ["BadNotConnected", StatusCodes.BadNotConnected],
        ["BadDeviceFailure", StatusCodes.BadDeviceFailure],
        ["BadSensorFailure", StatusCodes.BadSensorFailure],
        ["BadNoCommunication", StatusCodes.BadNoCommunication],
        ["BadOutOfService", StatusCodes.BadOutOfService],
        ["BadWaitingForInitialData", StatusCodes.BadWaitingForInitialData],
    ];
    for (const [name, status] of items) {
        const node = addVariable(namespace, quality, `Quality.${name}`, DataType.Double, 1.5);
        node.setValueFromSource(new Variant({ dataType: DataType.Double, value: 1.5 }), status);
    }
}

function addTimestamps(namespace, objects) {
    const timestamps = folder(namespace, objects, "Timestamps");
    const fixed = addVariable(namespace, timestamps, "Timestamps.Fixed", DataType.Int32, 7);
    fixed.setValueFromSource(new Variant({ dataType: DataType.Int32, value: 7 }), StatusCodes.Good,
        new Date(Date.UTC(2020, 0, 2, 3, 4, 5)));
    addVariable(namespace, timestamps, "Timestamps.ServerOnly", DataType.Int32, 0, {
        accessLevel: "CurrentRead",
        value: {
            timestamped_get: () => new DataValue({
                value: new Variant({ dataType: DataType.Int32, value: 8 }),
                statusCode: StatusCodes.Good,
                serverTimestamp: new Date(),
            }),
        },
    });
}

// Values that change on every tick of the change timer.
function addDynamic(namespace, objects, state) {
    const dynamic = folder(namespace, objects, "Dynamic");
    const counter = addVariable(namespace, dynamic, "Dynamic.Counter", DataType.UInt32, 0);
    const big = addVariable(namespace, dynamic, "Dynamic.BigCounter", DataType.UInt64, int64("9007199254740992"));
    const ramp = addVariable(namespace, dynamic, "Dynamic.Ramp", DataType.Double, 0);
    const toggle = addVariable(namespace, dynamic, "Dynamic.Toggle", DataType.Boolean, false);
    const text = addVariable(namespace, dynamic, "Dynamic.Text", DataType.String, "tick 0");
    return (tick) => {
        counter.setValueFromSource(new Variant({ dataType: DataType.UInt32, value: tick >>> 0 }));
        big.setValueFromSource(new Variant({
            dataType: DataType.UInt64,
            arrayType: VariantArrayType.Scalar,
            value: int64(String(9007199254740992n + BigInt(tick))),
        }));
        ramp.setValueFromSource(new Variant({ dataType: DataType.Double, value: tick % 100 }));
        toggle.setValueFromSource(new Variant({ dataType: DataType.Boolean, value: tick % 2 === 1 }));
        text.setValueFromSource(new Variant({ dataType: DataType.String, value: `tick ${tick}` }));
    };
}

function bulkName(index) {
    return `Bulk.${String(index).padStart(5, "0")}`;
}

function addBulk(namespace, objects, count) {
    const bulk = folder(namespace, objects, "Bulk");
    const nodes = [];
    for (let i = 0; i < count; ++i) nodes.push(addVariable(namespace, bulk, bulkName(i), DataType.Double, i));
    return (tick) => {
        for (let i = 0; i < nodes.length; ++i)
            nodes[i].setValueFromSource(new Variant({ dataType: DataType.Double, value: tick + i / 100000 }));
    };
}

class ChangeTimer {
    constructor(onTick) {
        this.onTick = onTick;
        this.tick = 0;
        this.timer = null;
    }
    start(interval) {
        this.stop();
        this.interval = interval;
        if (interval > 0) this.timer = setInterval(() => this.onTick(++this.tick), interval);
    }
    stop() {
        if (this.timer) clearInterval(this.timer);
        this.timer = null;
    }
}

function addControl(namespace, objects, controls) {
    const control = folder(namespace, objects, "Control");
    addVariable(namespace, control, "Control.ChangeInterval", DataType.UInt32, 0, {
        description: "Milliseconds between changes of the Dynamic and Bulk values; 0 stops them",
        value: {
            get: () => new Variant({ dataType: DataType.UInt32, value: controls.interval() }),
            set: (variant) => { controls.setInterval(variant.value); return StatusCodes.Good; },
        },
    });
    addVariable(namespace, control, "Control.BulkChanging", DataType.Boolean, false, {
        value: {
            get: () => new Variant({ dataType: DataType.Boolean, value: controls.bulkChanging() }),
            set: (variant) => { controls.setBulkChanging(!!variant.value); return StatusCodes.Good; },
        },
    });
    addVariable(namespace, control, "Control.Shutdown", DataType.String, "", {
        description: "Writing a reason text shuts the server down with that reason",
        value: {
            get: () => new Variant({ dataType: DataType.String, value: "" }),
            set: (variant) => { setImmediate(() => controls.shutdown(String(variant.value || ""))); return StatusCodes.Good; },
        },
    });
    addVariable(namespace, control, "Control.State", DataType.Int32, 0, {
        description: "The ServerState to announce (0 Running ... 7 Unknown)",
        value: {
            get: () => new Variant({ dataType: DataType.Int32, value: controls.state() }),
            set: (variant) => controls.setState(variant.value) ? StatusCodes.Good : StatusCodes.BadOutOfRange,
        },
    });
}

async function main() {
    const options = parseArguments(process.argv);
    const serverCertificateManager = new OPCUACertificateManager({
        rootFolder: options.pki,
        automaticallyAcceptUnknownCertificate: true,
    });
    const server = new OPCUAServer({
        port: options.port || 4840,
        host: options.host,
        hostname: options.advertisedHost || options.host,
        resourcePath: "/tagwell",
        serverCertificateManager,
        securityPolicies: [options.securedOnly ? SecurityPolicy.Basic256Sha256 : SecurityPolicy.None],
        securityModes: [options.securedOnly ? MessageSecurityMode.SignAndEncrypt : MessageSecurityMode.None],
        allowAnonymous: true,
        buildInfo: {
            productName: "Tagwell Test Server",
            productUri: "urn:tagwell:test-server",
            manufacturerName: "Tagwell",
            softwareVersion: "2.5.0",
            buildNumber: "42",
            buildDate: new Date(Date.UTC(2024, 0, 15)),
        },
        serverCapabilities: {
            maxSessions: 20,
            maxBrowseContinuationPoints: options.maxBrowseContinuationPoints,
            operationLimits: {
                maxNodesPerRead: 1000,
                maxNodesPerWrite: 1000,
                maxNodesPerBrowse: 500,
                maxMonitoredItemsPerCall: 1000,
                maxNodesPerTranslateBrowsePathsToNodeIds: 1000,
                ...options.operationLimits,
            },
        },
        maxConnectionsPerEndpoint: 50,
        transportSettings: transportSettings(options.transport),
    });
    await server.initialize();
    if (options.prepareOnly) {
        console.log("PREPARED " + options.pki);
        process.exit(0);
    }

    if (options.anonymousPolicyId) renameAnonymousPolicy(server, options.anonymousPolicyId);
    if (options.maxReferencesPerNode > 0) limitReferencesPerNode(server, options.maxReferencesPerNode);

    const addressSpace = server.engine.addressSpace;
    if (options.unannouncedOperationLimits) hideOperationLimits(addressSpace);
    for (let i = 0; i < options.namespacesBefore; ++i) addressSpace.registerNamespace(`urn:tagwell:before-${i}`);
    const namespace = addressSpace.registerNamespace(NamespaceUri);
    const objects = addressSpace.rootFolder.objects;
    addScalars(namespace, objects);
    addLimits(namespace, objects);
    addArrays(namespace, objects);
    addAnalog(namespace, objects);
    addAccess(namespace, objects);
    addQualities(namespace, objects);
    addBrowsing(namespace, objects);
    addTimestamps(namespace, objects);
    addIds(namespace, objects);
    addSubtypes(namespace, objects);
    addShapes(namespace, objects);
    const changeDynamic = addDynamic(namespace, objects);
    const changeBulk = addBulk(namespace, objects, options.bulk);

    let bulkChanging = options.bulkChanging;
    const timer = new ChangeTimer((tick) => {
        changeDynamic(tick);
        if (bulkChanging) changeBulk(tick);
    });

    let stopping = false;
    const shutdown = (reason) => {
        if (stopping) return;
        stopping = true;
        timer.stop();
        if (reason) server.engine.setShutdownReason({ locale: "en", text: reason });
        server.shutdown(options.shutdownDelay, () => {
            console.log("SHUTDOWN " + reason);
            process.exit(0);
        });
    };
    const controls = {
        interval: () => timer.timer ? timer.interval : 0,
        setInterval: (ms) => timer.start(Number(ms) || 0),
        bulkChanging: () => bulkChanging,
        setBulkChanging: (on) => { bulkChanging = on; },
        shutdown,
        state: () => server.engine.getServerState ? server.engine.getServerState() : ServerState.Running,
        setState: (state) => {
            if (!Number.isInteger(state) || state < 0 || state > 7) return false;
            server.engine.setServerState(state);
            return true;
        },
    };
    addControl(namespace, objects, controls);

    await server.start();
    timer.start(options.interval);

    process.on("SIGINT", () => shutdown("Interrupted"));
    process.on("SIGTERM", () => shutdown("Terminated"));
    const lines = readline.createInterface({ input: process.stdin });
    lines.on("line", (line) => {
        const [command, ...rest] = line.trim().split(/\s+/);
        const argument = rest.join(" ");
        if (command === "shutdown") shutdown(argument);
        else if (command === "state") controls.setState(Number(argument));
        else if (command === "interval") controls.setInterval(Number(argument));
        else if (command === "bulk") controls.setBulkChanging(argument === "on");
    });
    if (options.exitWithStdin) lines.on("close", () => process.exit(0));

    // The address to dial, whatever host name the endpoints advertise.
    console.log(`READY opc.tcp://${options.host}:${options.port}/tagwell`);
}

main().catch((error) => {
    console.error("FAILED " + (error && error.stack ? error.stack : error));
    process.exit(1);
});
