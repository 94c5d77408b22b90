import com.fasterxml.jackson.databind.JsonNode;
import com.fasterxml.jackson.databind.ObjectMapper;
import com.fasterxml.jackson.databind.SerializationFeature;
import com.google.common.base.Joiner;
import com.google.common.base.Splitter;
import com.google.common.collect.ImmutableList;
import com.google.common.collect.ImmutableSortedMap;
import com.google.common.collect.Multimaps;
import com.google.common.collect.Ordering;
import com.google.common.collect.TreeMultimap;
import com.google.common.hash.Hashing;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import org.apache.commons.lang3.StringUtils;
import org.apache.commons.lang3.builder.ToStringBuilder;
import org.apache.commons.lang3.builder.ToStringStyle;

/** A small catalogue service's start: reads its items from JSON, indexes and summarises them with
 * Guava and Commons Lang, writes a report as JSON, prints one line and ends. */
public final class Catalog {
    public static final class Item {
        public String sku;
        public String name;
        public String category;
        public double price;
        public List<String> tags = new ArrayList<>();

        @Override
        public String toString() {
            return ToStringBuilder.reflectionToString(this, ToStringStyle.SHORT_PREFIX_STYLE);
        }
    }

    public static final class Summary {
        public Map<String, Integer> perCategory;
        public List<String> cheapest;
        public String digest;
        public String sample;
    }

    private Catalog() {
    }

    public static void main(String[] args) throws Exception {
        StringBuilder json = new StringBuilder("[");
        String[] categories = {"tools", "garden", "kitchen", "books", "toys"};
        for (int i = 0; i < 200; i++) {
            if (i > 0) json.append(',');
            json.append("{\"sku\":\"SKU-").append(i).append("\",\"name\":\"item ").append(i)
                .append("\",\"category\":\"").append(categories[i % categories.length])
                .append("\",\"price\":").append(1.5 * (i % 37) + 0.99)
                .append(",\"tags\":[\"t").append(i % 7).append("\",\"t").append(i % 11).append("\"]}");
        }
        json.append(']');
        ObjectMapper mapper = new ObjectMapper().enable(SerializationFeature.INDENT_OUTPUT);
        Item[] items = mapper.readValue(json.toString(), Item[].class);

        TreeMultimap<String, String> byCategory = TreeMultimap.create();
        for (Item item : items) byCategory.put(item.category, item.sku);
        ImmutableSortedMap.Builder<String, Integer> counts = ImmutableSortedMap.naturalOrder();
        for (Map.Entry<String, java.util.SortedSet<String>> e : Multimaps.asMap(byCategory).entrySet()) {
            counts.put(StringUtils.capitalize(e.getKey()), e.getValue().size());
        }
        List<Item> sorted = Ordering.natural().onResultOf((Item item) -> item.price).sortedCopy(ImmutableList.copyOf(items));
        Summary summary = new Summary();
        summary.perCategory = counts.build();
        summary.cheapest = new ArrayList<>();
        for (Item item : sorted.subList(0, 5)) summary.cheapest.add(StringUtils.leftPad(item.sku, 10, '.'));
        summary.digest = Hashing.sha256().hashString(json, StandardCharsets.UTF_8).toString().substring(0, 16);
        summary.sample = items[3].toString();
        JsonNode tree = mapper.readTree(mapper.writeValueAsString(summary));
        List<String> words = Splitter.on(' ').omitEmptyStrings().splitToList(tree.get("sample").asText());
        System.out.println("catalog " + items.length + " items, " + summary.perCategory.size() + " categories, "
                           + Joiner.on('|').join(summary.cheapest) + " " + summary.digest + " " + words.size());
    }
}
