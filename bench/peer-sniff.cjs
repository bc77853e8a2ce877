// The peer figure of bench/targets: a full-file CSV sniff (every row read) by
// DuckDB on one thread, timed around the query alone.
//
//   NODE_PATH=<folder with node_modules> node peer-sniff.cjs FILE [THREADS]
const { DuckDBInstance } = require('@duckdb/node-api');

async function main() {
    const file = process.argv[2];
    const threads = process.argv[3] || '1';
    const db = await DuckDBInstance.create(':memory:', { threads });
    const con = await db.connect();
    const quoted = file.replace(/'/g, "''");
    const start = process.hrtime.bigint();
    const result = await con.runAndReadAll(`SELECT * FROM sniff_csv('${quoted}', sample_size = -1)`);
    const end = process.hrtime.bigint();
    if (result.getRows().length !== 1) {
        throw new Error('sniff_csv gave no row');
    }
    console.log((Number(end - start) / 1e9).toFixed(3));
}

main().catch((e) => {
    console.error(e.message);
    process.exit(1);
});
