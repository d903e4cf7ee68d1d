// The baseline of the OPC UA client benchmarks: node-opcua's own client doing
// what the benchmark asks of ours, printing one line of figures.
//
//   node client-baseline.js add <endpointUrl> <count>
//     connect, create a subscription (100 ms), monitor Bulk.00000 .. <count-1>,
//     wait for every first value: "ms <milliseconds from connect to the last
//     first value>"
//   node client-baseline.js cpu <endpointUrl> <count> <seconds>
//     monitor the items, then count data changes for <seconds>:
//     "notifications <n> cpu_us <user+system microseconds over that time>"
//
// Run with NODE_PATH pointing at the test server's node_modules.
"use strict";

const { OPCUAClient, AttributeIds, TimestampsToReturn, ClientMonitoredItemGroup } = require("node-opcua");

const PerCall = 1000;  // the test server's MaxMonitoredItemsPerCall
const GiveUpAfter = 240000;  // ms

function bulkName(index) {
    return `ns=2;s=Bulk.${String(index).padStart(5, "0")}`;
}

async function monitor(url, count, onChange) {
    const client = OPCUAClient.create({ endpointMustExist: false, keepSessionAlive: true });
    await client.connect(url);
    const session = await client.createSession();
    const subscription = await session.createSubscription2({
        requestedPublishingInterval: 100,
        requestedLifetimeCount: 600,
        requestedMaxKeepAliveCount: 10,
        maxNotificationsPerPublish: 0,
        publishingEnabled: true,
        priority: 0,
    });
    // The client does not split by the server's MaxMonitoredItemsPerCall:
    // one group per call's worth of items.
    for (let first = 0; first < count; first += PerCall) {
        const items = [];
        for (let i = first; i < Math.min(count, first + PerCall); ++i)
            items.push({ nodeId: bulkName(i), attributeId: AttributeIds.Value });
        const group = ClientMonitoredItemGroup.create(subscription, items,
            { samplingInterval: 100, discardOldest: true, queueSize: 1 }, TimestampsToReturn.Both);
        group.on("changed", (item, value, index) => onChange(first + index));
    }
    return { client, session, subscription };
}

async function close({ client, session, subscription }) {
    await subscription.terminate();
    await session.close();
    await client.disconnect();
}

async function add(url, count) {
    const start = process.hrtime.bigint();
    const seen = new Uint8Array(count);
    let arrived = 0;
    let done;
    const all = new Promise((resolve) => { done = resolve; });
    const connection = await monitor(url, count, (index) => {
        if (!seen[index]) {
            seen[index] = 1;
            if (++arrived === count) done();
        }
    });
    await all;
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    console.log(`ms ${ms}`);
    await close(connection);
}

async function cpu(url, count, seconds) {
    let notifications = 0;
    let counting = false;
    const seen = new Uint8Array(count);
    let arrived = 0;
    let settled;
    const ready = new Promise((resolve) => { settled = resolve; });
    const connection = await monitor(url, count, (index) => {
        if (counting) ++notifications;
        else if (!seen[index]) {
            seen[index] = 1;
            if (++arrived === count) settled();
        }
    });
    await ready;
    const before = process.cpuUsage();
    counting = true;
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    counting = false;
    const used = process.cpuUsage(before);
    console.log(`notifications ${notifications} cpu_us ${used.user + used.system}`);
    await close(connection);
}

const [mode, url, count, seconds] = process.argv.slice(2);
setTimeout(() => {
    console.error("gave up");
    process.exit(1);
}, GiveUpAfter).unref();
const run = mode === "add" ? add(url, Number(count)) : cpu(url, Number(count), Number(seconds));
run.then(() => process.exit(0), (error) => {
    console.error(error.message);
    process.exit(1);
});
